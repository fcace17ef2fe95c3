/*
 * Decides at construction whether an update has notes to show, and keeps them for the banner and
 * the notes view. The stored version is compared with the running one, and the notes come from a
 * Markdown file named after the version. Presenting and dismissing change only the state in
 * memory.
 */
#include "UI/Shared/WhatsNew/WhatsNewModel.h"

#include <unicode/utf8.h>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {

namespace {

// U8_NEXT moves i forward and sets c negative on a malformed or cut-off sequence. Its offsets are
// 32-bit, hence the size limit before the loop.
bool isWholeUtf8(std::string_view text) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Release notes are our own small files; anything past this is not one.
constexpr std::size_t releaseNotesLimit = 1 << 20;

}  // namespace

WhatsNewModel::WhatsNewModel(QObject* parent) : QObject(parent) {}

WhatsNewModel::WhatsNewModel(const std::string& currentVersion, core::Preferences& store,
                             const std::filesystem::path& releases, QObject* parent)
    : QObject(parent) {
  // Must be read before setText() below overwrites it.
  std::optional<std::string> previous = store.text(lastSeenVersionKey);
  // Someone who finished onboarding but has no stored version counts as updating: "earlier"
  // differs from a real version, so the notes are looked up. Without either, it is a first run and
  // nothing is shown.
  if (!previous && store.boolean(PreferenceKey::hasCompletedOnboarding).value_or(false)) previous = "earlier";
  if (auto written = store.setText(lastSeenVersionKey, currentVersion); !written)
    core::logger("ui", "whatsnew")->warn("Couldn't record the version: {}", written.error().describe());
  // A stored "1.2" with "1.3" running goes on; a stored "1.3" stops here.
  if (!previous || *previous == currentVersion) return;
  auto notes = releaseNotes(currentVersion, releases);
  if (notes.empty()) return;
  notes_ = std::move(notes);
  pendingVersion_ = currentVersion;
}

void WhatsNewModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit changed();
}

// Clears both states before the one signal, so listeners don't see half of the change.
void WhatsNewModel::dismiss() {
  const bool wasShown = isPresented_ || pendingVersion_;
  isPresented_ = false;
  pendingVersion_.reset();
  if (wasShown) emit changed();
}

std::vector<std::string> WhatsNewModel::releaseNotes(const std::string& version,
                                                     const std::filesystem::path& releases) {
  // A version text is a file name here: one that could leave the folder
  // names no notes.
  if (version.empty() || version.find('/') != std::string::npos || version == "." || version == "..") return {};
  auto text = core::readFile(releases / (version + ".md"), releaseNotesLimit);
  if (!text || !isWholeUtf8(*text)) return {};
  return bullets(*text);
}

// Keeps the lines that begin with "- ", without spaces and tabs at either end: "- Faster scans  "
// gives "Faster scans". Headings, indented bullets and empty bullets are skipped.
std::vector<std::string> WhatsNewModel::bullets(std::string_view text) {
  std::vector<std::string> notes;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // For a last line without a newline, end is the text's size, so start passes it and the loop
    // ends.
    start = end + 1;
    if (!line.starts_with("- ")) continue;
    line.remove_prefix(2);
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    const auto last = line.find_last_not_of(" \t");
    notes.emplace_back(line.substr(first, last - first + 1));
  }
  return notes;
}

// The first search folder that has a releases directory wins. An empty path means none has one.
std::filesystem::path WhatsNewModel::installedReleasesFolder() {
  for (const auto& folder : core::StringsCatalog::searchFolders()) {
    std::error_code error;
    if (std::filesystem::is_directory(folder / "releases", error)) return folder / "releases";
  }
  return {};
}

}  // namespace ombrelith::ui
