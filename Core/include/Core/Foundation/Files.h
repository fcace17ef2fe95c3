#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::core {

// Writes a file so that readers see either the old or the new contents, never
// a half-written one: a temporary file in the same folder, synced, then renamed,
// and the folder synced. The file gets exactly the mode given, whatever the
// umask: 0600 unless asked otherwise, as every file in our folders is private.
// Temporaries of the same file left by writers that died are removed.
std::expected<void, std::error_code> writeFileAtomically(const std::filesystem::path& file, std::string_view contents,
                                                         mode_t mode = 0600);

// The same for contents that come piece by piece (an export of any length):
// begin() makes the temporary, write() adds to it, commit() syncs it, renames
// it over the file and syncs the folder. A writer dropped without a commit, or
// whose commit failed, removes its temporary and leaves the file as it was.
class AtomicFileWriter {
 public:
  static std::expected<AtomicFileWriter, std::error_code> begin(const std::filesystem::path& file, mode_t mode = 0600);
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  std::error_code write(std::string_view piece);
  std::expected<void, std::error_code> commit();

 private:
  AtomicFileWriter(std::filesystem::path file, std::filesystem::path temporary, UniqueFd fd);
  void discard();

  std::filesystem::path file_;
  std::filesystem::path temporary_;
  UniqueFd fd_;
};

// Reads a whole file; files larger than the limit are refused (EFBIG).
std::expected<std::string, std::error_code> readFile(const std::filesystem::path& file, std::size_t limit = 64u << 20);

// Reads a whole file that others may have put in place of the one expected
// (a browser's profile files, an extension's manifest): only a regular file
// is read, never a FIFO, device or socket (EINVAL), and opening never waits
// on one; a symbolic link is followed only to a file of this process's own
// user (ELOOP otherwise); files larger than the limit are refused (EFBIG).
std::expected<std::string, std::error_code> readRegularFile(const std::filesystem::path& file,
                                                            std::size_t limit = 8u << 20);

// Creates a folder and its missing parents, each new one with mode 0700. A
// folder that is already there is narrowed to its owner alone (see
// narrowToOwner); its parents that are already there are left as they are,
// as they may be shared ones such as ~/.local/share.
std::error_code createPrivateDirectories(const std::filesystem::path& folder);

// Takes every permission of the group and of others away from an existing
// file or folder (a link is followed), so what we keep there is its owner's
// alone; the owner's own bits stay. Nothing happens to a path that is missing.
std::error_code narrowToOwner(const std::filesystem::path& path);

// Makes sure a private file is there before a library opens it by name (the
// history database): an empty file created 0600 when missing, or an existing
// one narrowed to its owner. An existing file is never opened for reading or
// writing here, so a database connection of this process keeps its locks.
std::error_code createPrivateFile(const std::filesystem::path& file);

}  // namespace ombrelith::core
