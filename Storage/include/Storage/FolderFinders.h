#pragma once

// Finders of reclaimable files in fixed folders of the home folder: leftovers
// and never-opened files in Downloads, screen captures, device backups and
// device software-update files, saved mail attachments, message attachments,
// and the size of the Trash. Each is a set of stateless, blocking calls that
// only read; whatever is removed goes through a clean-up scope and the Trash.
//
// Several of these folders are macOS places that nothing fills on this system
// (Mail's downloads, Messages' attachments, device backups): the finders read
// them where they would be, find nothing live, and are exercised on fixture
// trees. Downloads, the Desktop and the freedesktop Trash are real here.
//
// Sizes are bytes allocated on disk; a date that cannot be read is the
// distant past, so undated items count as oldest. Lists come largest first,
// equal sizes by path, unless a finder says otherwise.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Storage/AppLeftovers.h"

namespace ombrelith::storage {

class MimeDatabase;

// The earliest date a finder reports: what an unreadable date becomes.
inline const core::Date cleanupDistantPast = core::dateFromReference(-63114076800.0);

// A folder that exists but may not be listed.
enum class ProtectedFolderError { noAccess };

// The bytes allocated by the regular files below a folder, hidden files and
// the insides of packages included, links not followed, each hard link
// counted; what cannot be read adds nothing, a folder that cannot be walked
// measures 0.
std::uint64_t allocatedSize(const std::filesystem::path& folder);

// Packages are a macOS notion (a folder shown as one file). Here a folder
// counts as one when its extension names a bundle shape: app, photoslibrary,
// bundle, framework, plugin, kext, pkg or rtfd. Files never do.
bool isPackageFolder(const std::filesystem::path& folder);

// What the type of a file's extension is a kind of, from the shared MIME
// database (standing in for the system's uniform types).
struct FileTypeRules {
  // Whether a lower-cased extension names a movie or other video.
  static bool isMovie(std::string_view extension, const MimeDatabase& database);
};

// ---- Downloads ----------------------------------------------------------

struct DownloadLeftover {
  enum class Kind { diskImage, installer, archive, unfinished };
  std::string path;
  Kind kind = Kind::diskImage;
  std::uint64_t size = 0;
  core::Date added;
  friend bool operator==(const DownloadLeftover&, const DownloadLeftover&) = default;

  const std::string& id() const { return path; }
  // Unfinished downloads after a day, the rest after 30 days (both strictly).
  bool isPreselected(core::Date now) const;
};
OMBRELITH_RECORD(DownloadLeftover, path, kind, size, added);

struct DownloadsLeftovers {
  static std::filesystem::path folder(const std::string& home);
  // By the last extension alone, case-insensitively; none for anything else.
  static std::optional<DownloadLeftover::Kind> kind(std::string_view fileName);
  // The top level of the folder, hidden entries skipped. A missing folder
  // gives an empty list.
  static std::expected<std::vector<DownloadLeftover>, ProtectedFolderError> find(const std::filesystem::path& folder);
};

struct UnopenedDownload {
  std::string path;
  std::uint64_t size = 0;
  core::Date added;
  friend bool operator==(const UnopenedDownload&, const UnopenedDownload&) = default;

  const std::string& id() const { return path; }
  // Waiting for at least 90 days.
  bool isPreselected(core::Date now) const;
};
OMBRELITH_RECORD(UnopenedDownload, path, size, added);

struct UnopenedDownloads {
  static constexpr double minimumAge = 604'800;      // seconds: 7 days
  static constexpr double preselectAge = 7'776'000;  // seconds: 90 days

  // What the metadata index knows of one file.
  struct IndexRecord {
    bool indexed = false;
    std::optional<core::Date> lastUsed;
    std::optional<core::Date> added;
  };
  using IndexLookup = std::function<IndexRecord(const std::string& path)>;
  // No metadata index runs here: nothing is known of any file, so no file can
  // be proved unopened and the list stays empty.
  static IndexRecord noIndex(const std::string& path);

  static bool isUnopened(std::string_view name, bool indexed, const std::optional<core::Date>& lastUsed,
                         core::Date added, core::Date now);
  static std::expected<std::vector<UnopenedDownload>, ProtectedFolderError> find(const std::filesystem::path& folder,
                                                                                 core::Date now,
                                                                                 const IndexLookup& index = noIndex);
};

// ---- Screen captures ----------------------------------------------------

struct ScreenCapture {
  std::string path;
  bool isRecording = false;
  std::uint64_t size = 0;
  core::Date date;  // created
  friend bool operator==(const ScreenCapture&, const ScreenCapture&) = default;
  const std::string& id() const { return path; }
};
OMBRELITH_RECORD(ScreenCapture, path, isRecording, size, date);

struct ScreenCaptures {
  // Whether a file is a screen capture.
  using MarkTest = std::function<bool(const std::string& path)>;
  // The desktop's screenshot tools mark nothing in a file, but name each
  // capture the same way: "Screenshot from 2026-01-05 10-11-12.png" and
  // "Screencast from ….webm" (GNOME), "Screenshot_20260105_101112.png"
  // (KDE's Spectacle and others).
  static bool hasCaptureName(const std::string& path);

  // The text of the user's user-dirs.dirs ($XDG_CONFIG_HOME, else
  // <home>/.config); empty when there is none.
  static std::string liveUserDirs(const std::string& home);
  // Where those tools save: the pictures folder (XDG_PICTURES_DIR, else
  // ~/Pictures) and its Screenshots folder, the videos folder's
  // (XDG_VIDEOS_DIR, else ~/Videos) Screencasts folder, and the Desktop
  // (XDG_DESKTOP_DIR, else ~/Desktop), each once.
  static std::vector<std::filesystem::path> folders(const std::string& home, std::string_view userDirs);
  static std::expected<std::vector<ScreenCapture>, ProtectedFolderError> find(
      const std::vector<std::filesystem::path>& folders, const MarkTest& isMarked = hasCaptureName);
  static std::expected<std::vector<ScreenCapture>, ProtectedFolderError> find(
      const std::vector<std::filesystem::path>& folders, const MarkTest& isMarked, const MimeDatabase& types);
};

// ---- Device backups and update files ------------------------------------

struct DeviceBackup {
  std::string path;
  std::string deviceName;
  std::optional<std::string> productName;
  std::optional<std::string> systemVersion;
  std::optional<core::Date> date;
  std::uint64_t size = 0;
  bool isEncrypted = false;
  friend bool operator==(const DeviceBackup&, const DeviceBackup&) = default;
  const std::string& id() const { return path; }
};
OMBRELITH_RECORD(DeviceBackup, path, deviceName, productName, systemVersion, date, size, isEncrypted);

struct DeviceUpdateFile {
  std::string path;
  std::uint64_t size = 0;  // the file's length
  core::Date date;         // modified
  friend bool operator==(const DeviceUpdateFile&, const DeviceUpdateFile&) = default;
  const std::string& id() const { return path; }
  std::string name() const;
};
OMBRELITH_RECORD(DeviceUpdateFile, path, size, date);

struct DeviceBackupsScan {
  std::vector<DeviceBackup> backups;      // newest first, undated last
  std::vector<DeviceUpdateFile> updates;  // largest first
  friend bool operator==(const DeviceBackupsScan&, const DeviceBackupsScan&) = default;
};
OMBRELITH_RECORD(DeviceBackupsScan, backups, updates);

struct DeviceBackups {
  static std::filesystem::path backupsFolder(const std::string& home);
  // The iPhone, iPad and iPod software-update folders, in that order.
  static std::vector<std::filesystem::path> updateFolders(const std::string& home);
  // Info.plist (or nothing) and Manifest.plist (or nothing) of one backup.
  static DeviceBackup backup(const std::string& path, const PlistDictionary* info, const PlistDictionary* manifest,
                             std::uint64_t size);
  static std::expected<DeviceBackupsScan, ProtectedFolderError> scan(const std::string& home);
};

// ---- Mail downloads and the Trash ---------------------------------------

struct MailDownload {
  std::string path;
  std::uint64_t size = 0;
  core::Date date;
  friend bool operator==(const MailDownload&, const MailDownload&) = default;
  const std::string& id() const { return path; }
};
OMBRELITH_RECORD(MailDownload, path, size, date);

struct MailDownloads {
  static std::filesystem::path folder(const std::string& home);
  // Every file and package below the folder (a package as one entry),
  // hidden entries neither listed nor entered.
  static std::expected<std::vector<MailDownload>, ProtectedFolderError> find(const std::filesystem::path& folder);
};

struct TrashFolder {
  // The freedesktop Trash of the home folder: $XDG_DATA_HOME/Trash, by
  // default ~/.local/share/Trash.
  static std::filesystem::path folder(const std::string& home);
  // Nothing when the folder cannot be listed (which is not 0).
  static std::optional<std::uint64_t> size(const std::filesystem::path& folder);
};

// ---- Messages attachments -----------------------------------------------

struct MessageAttachment {
  enum class Kind { photo, video, audio, document, other };
  std::string path;
  std::uint64_t size = 0;
  core::Date date;
  Kind kind = Kind::other;
  friend bool operator==(const MessageAttachment&, const MessageAttachment&) = default;
  const std::string& id() const { return path; }
  std::string name() const;

  static Kind kindOf(std::string_view pathExtension, const MimeDatabase& types);
};
OMBRELITH_RECORD(MessageAttachment, path, size, date, kind);

struct MessageAttachmentFilter {
  std::optional<std::int64_t> olderThanDays;
  std::optional<MessageAttachment::Kind> kind;
  std::uint64_t minimumBytes = 0;
  friend bool operator==(const MessageAttachmentFilter&, const MessageAttachmentFilter&) = default;

  std::vector<MessageAttachment> apply(const std::vector<MessageAttachment>& attachments, core::Date now) const;
};
OMBRELITH_RECORD(MessageAttachmentFilter, olderThanDays, kind, minimumBytes);

enum class MessagesAttachmentsError { noAccess, notFound };

struct MessagesAttachments {
  static std::filesystem::path folder(const std::string& home);
  static std::expected<std::vector<MessageAttachment>, MessagesAttachmentsError> find(
      const std::filesystem::path& folder);
  static std::expected<std::vector<MessageAttachment>, MessagesAttachmentsError> find(
      const std::filesystem::path& folder, const MimeDatabase& types);
  struct KindTotal {
    std::int64_t count = 0;
    std::uint64_t bytes = 0;
    friend bool operator==(const KindTotal&, const KindTotal&) = default;
  };
  static std::map<MessageAttachment::Kind, KindTotal> totalsByKind(const std::vector<MessageAttachment>& attachments);
};

}  // namespace ombrelith::storage

template <>
struct ombrelith::core::EnumCases<ombrelith::storage::DownloadLeftover::Kind> {
  using K = ombrelith::storage::DownloadLeftover::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 4> values{{{K::diskImage, "diskImage"},
                                                                         {K::installer, "installer"},
                                                                         {K::archive, "archive"},
                                                                         {K::unfinished, "unfinished"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::storage::MessageAttachment::Kind> {
  using K = ombrelith::storage::MessageAttachment::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 5> values{
      {{K::photo, "photo"}, {K::video, "video"}, {K::audio, "audio"}, {K::document, "document"}, {K::other, "other"}}};
};
