/*
 * Reads file system entries for the clean-up finders through direct system calls. A walk lists a
 * folder, reads the facts of each name, hands them to the visitor and then goes down into
 * directories. Trouble below the top folder stays local: what cannot be read or listed is passed
 * over, and just the first listing decides whether the walk reports failure.
 */
#include "FinderFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "Storage/FolderFinders.h"

namespace ombrelith::storage::finderfiles {

namespace {

core::Date finderDateOf(const struct statx_timestamp& t) {
  return core::ReferenceClock::fromUnixSeconds(static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9);
}

void walkFolder(const std::string& folder, WalkOptions options,
                const std::function<void(const std::string&, const EntryFacts&)>& visit, int depth) {
  // Deep trees are walked without exhausting the stack: past this depth a
  // chain of folders is not entered further.
  if (depth > 256) return;
  auto names = namesIn(folder);
  if (!names) return;
  for (const auto& name : *names) {
    if (options.skipHidden && isHiddenName(name)) continue;
    // The root needs its own case, or "/" and "etc" would join to "//etc".
    const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
    auto facts = factsOf(path);
    if (!facts) continue;
    visit(path, *facts);
    if (!facts->isDirectory) continue;
    // The package itself has been visited by now, so only its contents are left out.
    if (options.skipPackageContents && isPackageFolder(path)) continue;
    walkFolder(path, options, visit, depth + 1);
  }
}

}  // namespace

std::optional<EntryFacts> factsOf(const std::string& path) {
  struct statx sx {};
  // A link yields its own facts, neither regular nor directory, so the walk cannot descend through
  // it.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_INO | STATX_MTIME | STATX_BTIME | STATX_ATIME, &sx) != 0)
    return std::nullopt;
  EntryFacts facts;
  facts.isRegular = S_ISREG(sx.stx_mode);
  facts.isDirectory = S_ISDIR(sx.stx_mode);
  // statx counts blocks in units of 512 bytes: 8 blocks are 4096 bytes.
  facts.allocated = (sx.stx_mask & STATX_BLOCKS) ? sx.stx_blocks * 512 : 0;
  facts.length = sx.stx_size;
  if (sx.stx_mask & STATX_BTIME) facts.created = finderDateOf(sx.stx_btime);
  if (sx.stx_mask & STATX_MTIME) facts.modified = finderDateOf(sx.stx_mtime);
  if (sx.stx_mask & STATX_ATIME) facts.accessed = finderDateOf(sx.stx_atime);
  facts.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  facts.inode = sx.stx_ino;
  return facts;
}

bool exists(const std::string& path) {
  struct stat s {};
  return ::lstat(path.c_str(), &s) == 0;
}

std::optional<std::vector<std::string>> namesIn(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, so errno must be zero before each call
  // to tell them apart.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  // Kept before closedir, which may change errno.
  const bool failed = errno != 0;
  ::closedir(dir);
  if (failed) return std::nullopt;
  return names;
}

bool isHiddenName(const std::string& name) { return name.starts_with('.'); }

bool walk(const std::string& folder, WalkOptions options,
          const std::function<void(const std::string&, const EntryFacts&)>& visit) {
  if (!namesIn(folder)) return false;
  walkFolder(folder, options, visit, 0);
  return true;
}

}  // namespace ombrelith::storage::finderfiles
