#pragma once

// The one guarded road to the Trash: a confirmed path is moved, never
// deleted, into the freedesktop Trash of its file system, after a check that
// refuses protected locations and missing paths.
//
// Protected are: "/" and its direct children, the home folder and its direct
// children, the system's own trees (/usr, /etc, /boot, /bin, /sbin, /lib*,
// /var but for the user's home and cache folders under it, /proc, /sys,
// /dev, /run, /snap), the top folder of every mounted file system, items of
// another user, the app's own data, configuration and cache folders, and the
// folders the desktop's apps keep their data and settings in (the XDG base
// folders themselves, not what lies in them), and the Trash folders with
// their "files" and "info" folders and all they hold. Running as root, the app
// moves nothing at all: every path of that account's reach would be fair
// game, the system's included.
//
// The check and the move act on the same entry: the parent folder is resolved
// (links and "..", with the last component kept unfollowed), the resolved
// path is judged, and exactly that entry is renamed from the parent's
// descriptor. The move is a rename on the same file system; what cannot be
// renamed into a Trash there is refused with the reason, never copied.

#include <sys/types.h>

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::storage {

struct TrashConfirmation {
  std::string path;  // as the user confirmed it
  core::Date confirmedAt;
  friend bool operator==(const TrashConfirmation&, const TrashConfirmation&) = default;
};

struct StorageTrashError {
  enum class Kind { protectedLocation, notFound, failed };
  // Why a protected location is refused: each has its own sentence.
  enum class Protection { location, system, mountPoint, anotherUser, appData, runningAsRoot, baseFolder, trash };
  Kind kind = Kind::failed;
  std::string detail;                            // the path as given, or the failure's description
  Protection protection = Protection::location;  // for protectedLocation

  static StorageTrashError protectedLocation(std::string path, Protection why = Protection::location) {
    return {Kind::protectedLocation, std::move(path), why};
  }
  static StorageTrashError notFound(std::string path) { return {Kind::notFound, std::move(path)}; }
  static StorageTrashError failed(std::string description) { return {Kind::failed, std::move(description)}; }
  std::string describe() const;
  friend bool operator==(const StorageTrashError&, const StorageTrashError&) = default;
};

class StorageTrashing {
 public:
  virtual ~StorageTrashing() = default;
  // The item's path in the Trash, or nothing when none is known.
  virtual std::expected<std::optional<std::filesystem::path>, StorageTrashError> trash(
      const TrashConfirmation& confirmation) const = 0;
};

// A .trashinfo file's two values.
struct TrashInfo {
  std::string path;          // decoded; absolute, or relative to the top folder of its file system
  std::string deletionDate;  // "YYYY-MM-DDThh:mm:ss", local time
  friend bool operator==(const TrashInfo&, const TrashInfo&) = default;

  std::string format() const;
  // Nothing unless the text has a "[Trash Info]" group with a Path.
  static std::optional<TrashInfo> parse(std::string_view text);
  static std::string encodePath(std::string_view path);
  static std::optional<std::string> decodePath(std::string_view encoded);
};

// What the check judges a path by besides the path itself: who the app runs
// as and where the app's and the user's own folders are. The app takes the
// running process's (current); tests give their own.
struct TrashGuard {
  uid_t user = 0;                        // the effective user id
  std::filesystem::path appData;         // the app's data folder, kept whole
  std::filesystem::path cacheHome;       // the user's cache folder, which may lie under /var
  std::vector<std::string> systemTrees;  // absolute; "/lib*" is every top folder beginning "lib"
  // The app's configuration and cache folders, kept whole like its data.
  std::vector<std::filesystem::path> appFolders;
  // The folders themselves, not their contents: ~/.local, ~/.local/share,
  // ~/.local/state, ~/.local/bin and wherever XDG_*_HOME puts them.
  std::vector<std::filesystem::path> baseFolders;

  static const std::vector<std::string>& linuxSystemTrees();
  static TrashGuard current(const std::string& home);
};

class StorageTrasher final : public StorageTrashing {
 public:
  // `dataHome` holds the home Trash ("<dataHome>/Trash"); `mountInfo` lists
  // the mount points and is read to find the top folder of another file
  // system; `guard` is TrashGuard::current(home) when not given.
  explicit StorageTrasher(std::string home, std::optional<std::filesystem::path> dataHome = std::nullopt,
                          std::filesystem::path mountInfo = "/proc/self/mountinfo",
                          std::optional<TrashGuard> guard = std::nullopt);

  // The resolved path that would be moved, or why it may not be.
  std::expected<std::string, StorageTrashError> check(const std::string& path) const;

  std::expected<std::optional<std::filesystem::path>, StorageTrashError> trash(
      const TrashConfirmation& confirmation) const override;

  const std::string& home() const { return home_; }

 private:
  std::string home_;
  std::filesystem::path dataHome_;
  std::filesystem::path mountInfo_;
  TrashGuard guard_;
  // Running as root is logged once per trasher, not once per item.
  std::shared_ptr<std::atomic<bool>> rootNoted_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace ombrelith::storage
