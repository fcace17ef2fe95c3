#include "Core/Foundation/SharedFolder.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ombrelith::core {

namespace fs = std::filesystem;

std::vector<std::string> moveOlderSharedFolder(const fs::path& data) {
  std::vector<std::string> left;
  const fs::path group = data / "Group";
  const fs::path inner = group / "Library" / "Application Support";
  for (const auto& folder : {inner, group}) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) continue;
    // Listed first, so the moves do not change the listing under way.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      entries.push_back(it->path());
    if (error) {
      left.push_back(folder.string() + ": can't be listed (" + error.message() + ")");
      continue;
    }
    for (const auto& entry : entries) {
      const fs::path name = entry.filename();
      // The old layout's own folders are emptied and removed below.
      if (folder == group && name == "Library") continue;
      const fs::path target = data / name;
      // A rename within the data folder's file system: nothing is copied, a
      // file keeps its mode and owner, and RENAME_NOREPLACE refuses, rather
      // than overwrites, a name that exists at the destination.
      if (::renameat2(AT_FDCWD, entry.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) continue;
      if (errno == EEXIST)
        left.push_back(entry.string() + ": kept, " + target.string() + " already exists");
      else
        left.push_back(entry.string() + ": can't be moved (" + std::strerror(errno) + ")");
    }
  }
  // Only empty folders go; anything left behind keeps its folder.
  for (const auto& folder : {inner, group / "Library", group}) {
    std::error_code ignored;
    if (fs::is_directory(fs::symlink_status(folder, ignored)) && fs::is_empty(folder, ignored))
      fs::remove(folder, ignored);
  }
  return left;
}

}  // namespace ombrelith::core
