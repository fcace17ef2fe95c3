/*
 * Makes a file name from a title, finds a folder for a saved file, and writes the bytes with any
 * failure logged.
 */
#include "UI/Shared/History/SavedFiles.h"

#include <QDir>
#include <QStandardPaths>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"

namespace ombrelith::ui::SavedFiles {

namespace {

std::filesystem::path standardFolder(QStandardPaths::StandardLocation location) {
  const QString folder = QStandardPaths::writableLocation(location);
  // A location the system doesn't name and a folder that doesn't exist both lead to the home
  // folder.
  if (!folder.isEmpty() && QDir(folder).exists()) return folder.toStdString();
  return QDir::homePath().toStdString();
}

}  // namespace

std::string suggestedName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the < 0x20 test,
    // turning accented letters into dashes.
    const auto byte = static_cast<unsigned char>(c);
    name += (c == '/' || byte < 0x20 || byte == 0x7f) ? '-' : c;
  }
  // Replaced bytes leave a dash, so "/" gives "-" and only empty text becomes "Untitled".
  return name.empty() ? std::string("Untitled") : name;
}

std::filesystem::path picturesFolder() { return standardFolder(QStandardPaths::PicturesLocation); }

std::filesystem::path documentsFolder() { return standardFolder(QStandardPaths::DocumentsLocation); }

bool write(const std::filesystem::path& file, std::string_view bytes) {
  if (auto written = core::writeFileAtomically(file, bytes, 0644); !written) {
    core::logger("ui", "export")->error("Saving {} failed: {}", file.string(), written.error().message());
    return false;
  }
  return true;
}

}  // namespace ombrelith::ui::SavedFiles
