#pragma once

// The files a database connection of this process holds open with POSIX
// locks: the history and its "-wal" and "-shm" companions. Closing any
// descriptor of a file drops every POSIX lock the process holds on it, and
// another program's connection then takes the file for unused and deletes
// its log while this process still writes into it. So nothing else in the
// process opens these files: a reader of files it did not choose (a search
// for duplicates, a preview) asks here first.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::core {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file a path names, a link followed unless asked not
// to; none when there is nothing there or it cannot be looked at. Opens
// nothing.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path& path, bool followLinks = true);

class HeldFiles {
 public:
  // Keeps files marked as held for as long as it lives.
  class Hold {
   public:
    Hold() = default;
    explicit Hold(std::vector<FileIdentity> files);
    ~Hold();
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Marks one more file, when it is not among this hold's yet.
    void add(const FileIdentity& file);
    const std::vector<FileIdentity>& files() const { return files_; }

   private:
    std::vector<FileIdentity> files_;
  };

  // Marks a database file and those of its "-wal" and "-shm" companions
  // that are there, as their paths name them now.
  static Hold holdDatabase(const std::filesystem::path& database);

  static bool isHeld(const FileIdentity& file);
  // Whether the path names a held file (a link followed unless asked not to).
  static bool isHeld(const std::filesystem::path& path, bool followLinks = true);

  // ::open(path, flags), refused with EBUSY when the path names a held
  // file. The identity is judged before the open, so a held file is never
  // opened; should one take the path's place between the look and the
  // open, its descriptor is kept open for the rest of the run rather than
  // closed, so no lock is dropped.
  static UniqueFd open(const std::filesystem::path& path, int flags);
};

}  // namespace ombrelith::core
