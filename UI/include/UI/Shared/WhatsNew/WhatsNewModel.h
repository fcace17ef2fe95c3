#pragma once

// What changed in this version: at every ordinary launch the version that
// ran last is remembered; when it differs, the new version's release notes
// (the bullet lines of releases/<version>.md) are offered once.

#include <QObject>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

class WhatsNewModel : public QObject {
  Q_OBJECT

 public:
  static constexpr std::string_view lastSeenVersionKey = "whatsNew.lastSeenVersion";

  // Nothing offered, no store.
  explicit WhatsNewModel(QObject* parent = nullptr);
  // Records the current version and offers its notes when the version
  // changed since the last launch. `releases` is the folder of notes files.
  WhatsNewModel(const std::string& currentVersion, core::Preferences& store, const std::filesystem::path& releases,
                QObject* parent = nullptr);

  const std::optional<std::string>& pendingVersion() const { return pendingVersion_; }
  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  const std::vector<std::string>& notes() const { return notes_; }

  void dismiss();

  // The notes of a version; empty when its file is missing or not UTF-8.
  static std::vector<std::string> releaseNotes(const std::string& version, const std::filesystem::path& releases);
  // The lines that start exactly with "- ", without it, trimmed of spaces
  // and tabs, empty ones dropped.
  static std::vector<std::string> bullets(std::string_view text);

  // Where the notes are installed, found beside the program as the string
  // catalogs are.
  static std::filesystem::path installedReleasesFolder();

 signals:
  void changed();

 private:
  std::optional<std::string> pendingVersion_;
  bool isPresented_ = false;
  std::vector<std::string> notes_;
};

}  // namespace ombrelith::ui
