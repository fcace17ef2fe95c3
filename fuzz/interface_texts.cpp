// The texts the interface reads from places a person can edit: the stored
// keyboard shortcuts (JSON in the preferences file, loaded by the shortcut
// store), the stored list of menu-bar metrics, and the release notes'
// bullet lines. The first byte picks the reader; the rest is the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Preferences.h"
#include "FuzzScratch.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Live/SettingsChoices.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"

namespace {

using namespace ombrelith;

void checkStoredShortcuts(std::string_view text) {
  static fuzz::ScratchFolder scratch("interface-texts");
  const auto file = scratch.root / "preferences.json";
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  core::Preferences preferences(file);
  preferences.setJSON(ui::PreferenceKey::keyShortcuts, text);
  ui::ShortcutStore store(preferences);
  // What was loaded is written back the same way and reads back equal.
  const auto again = core::json::decodeText<ui::ShortcutStore::Map>(core::json::encodeText(store.shortcuts()));
  if (!again || *again != store.shortcuts()) std::abort();
}

void checkStackedList(std::string_view text) {
  const auto metrics = ui::MenuBarMetrics::stackedList(text);
  if (metrics.size() > ui::MenuBarMetrics::stackedLimit) std::abort();
  if (std::set(metrics.begin(), metrics.end()).size() != metrics.size()) std::abort();
  if (ui::MenuBarMetrics::stackedList(ui::MenuBarMetrics::stackedText(metrics)) != metrics) std::abort();
}

void checkReleaseNotes(std::string_view text) {
  for (const auto& note : ui::WhatsNewModel::bullets(text)) {
    if (note.empty()) std::abort();
    for (char edge : {note.front(), note.back()})
      if (edge == ' ' || edge == '\t') std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      checkStoredShortcuts(text);
      break;
    case 1:
      checkStackedList(text);
      break;
    default:
      checkReleaseNotes(text);
      break;
  }
  return 0;
}
