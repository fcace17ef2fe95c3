/*
 * Measures the disk space and latest write time of a database's data folder, and reads a config
 * file up to a size limit. Measuring takes its top-level names from the engine's rules or, failing
 * that, from a listing, and passes them one by one to a single walk. That walk keeps the byte sum,
 * the newest write and the remaining entry budget across all of them. Entries that are links are
 * not followed, and the walk stays on the root folder's device.
 */
#include "Core/Developer/DatabaseDiskWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "Core/Developer/LocalDatabaseRules.h"
#include "Core/Foundation/HeldFiles.h"
#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::core::DatabaseDiskWalk {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Walk {
  DatabaseEngine engine;
  dev_t device;
  std::size_t entriesLeft;
  std::uint64_t bytes = 0;
  std::optional<Date> lastWrite;

  void addFile(const struct stat& st, const std::string& relative) {
    // Linux counts st_blocks in units of 512 bytes, so 8 blocks are 4096 bytes. This is the space
    // allocated, so the holes in a sparse file do not count.
    const auto allocated = static_cast<std::uint64_t>(std::max<blkcnt_t>(st.st_blocks, 0)) * 512;
    bytes = allocated > UINT64_MAX - bytes ? UINT64_MAX : bytes + allocated;
    // Background files take up space but say nothing about use, so the return comes after the
    // bytes and before the write time.
    if (LocalDatabaseRules::isBackgroundFile(engine, relative)) return;
    const Date changed = ReferenceClock::fromUnixSeconds(static_cast<double>(st.st_mtim.tv_sec) +
                                                         static_cast<double>(st.st_mtim.tv_nsec) / 1e9);
    if (!lastWrite || changed > *lastWrite) lastWrite = changed;
  }

  // Visits one entry of an open folder and, for a folder, everything below
  // it, depth first with an explicit stack of open folders: one descriptor
  // per level, and no deeper than maxDepth levels.
  void visit(int at, const std::string& name, const std::string& relative) {
    struct Frame {
      UniqueFd fd;
      std::string relative;
      std::vector<std::string> names;
      std::size_t next = 0;
    };
    constexpr std::size_t maxDepth = 64;
    std::vector<Frame> stack;
    auto enter = [&](int parent, const std::string& entry, const std::string& rel) {
      if (entriesLeft == 0) return;
      // The budget is spent before the entry is looked at, so entries that are skipped or cannot
      // be read use it up too.
      --entriesLeft;
      struct stat st {};
      if (::fstatat(parent, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_dev != device) return;
      if (S_ISREG(st.st_mode)) return addFile(st, rel);
      if (!S_ISDIR(st.st_mode) || stack.size() >= maxDepth) return;
      UniqueFd fd(::openat(parent, entry.c_str(), folderFlags));
      if (!fd) return;
      // The directory stream closes its descriptor, so it gets a duplicate; the original stays
      // open for reaching the children. All names are read before going down, which leaves one
      // descriptor open per level.
      UniqueFd listing(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
      Frame frame{std::move(fd), rel, {}};
      if (DIR* dir = listing ? ::fdopendir(listing.get()) : nullptr) {
        (void)listing.release();  // the stream owns it now and closes it with closedir
        while (dirent* e = ::readdir(dir)) {
          const std::string_view n = e->d_name;
          if (n != "." && n != "..") frame.names.emplace_back(n);
        }
        ::closedir(dir);
      }
      // A folder that could not be listed is pushed without names and is popped on the next turn.
      stack.push_back(std::move(frame));
    };
    enter(at, name, relative);
    while (!stack.empty()) {
      auto& top = stack.back();
      // Once the budget is gone, this unwinds the whole stack and lets go of the folders still
      // held.
      if (top.next == top.names.size() || entriesLeft == 0) {
        stack.pop_back();
        continue;
      }
      const std::string entry = top.names[top.next++];
      const int fd = top.fd.get();
      const std::string rel = top.relative + "/" + entry;
      enter(fd, entry, rel);  // may grow the stack: `top` is not used after this
    }
  }
};

}  // namespace

std::optional<DatabaseDiskUse> measure(const std::string& dataDirectory, DatabaseEngine engine,
                                       const std::vector<std::string>& arguments, std::size_t maxEntries) {
  const UniqueFd root(::open(dataDirectory.c_str(), folderFlags));
  if (!root) return std::nullopt;
  struct stat st {};
  if (::fstat(root.get(), &st) != 0) return std::nullopt;
  Walk walk{engine, st.st_dev, maxEntries};

  std::vector<std::string> top;
  if (auto files = LocalDatabaseRules::dataFiles(engine, arguments)) {
    top = *files;
  } else {
    UniqueFd probe(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
    DIR* dir = probe ? ::fdopendir(probe.get()) : nullptr;
    if (!dir) return std::nullopt;
    (void)probe.release();  // the stream owns it now and closes it with closedir
    while (dirent* entry = ::readdir(dir)) {
      const std::string_view n = entry->d_name;
      if (n != "." && n != "..") top.emplace_back(n);
    }
    ::closedir(dir);
  }
  // Entries that fail along the way are passed over, so the result may cover only part of the
  // folder. No value is returned only when the root itself cannot be opened, examined or, where
  // needed, listed.
  for (const auto& name : top) walk.visit(root.get(), name, name);
  return DatabaseDiskUse{walk.bytes, walk.lastWrite};
}

std::optional<std::string> readConfig(const std::string& path, std::size_t limit) {
  // The path comes from another program's arguments and may name this
  // app's own history, whose locks a plain open and close would drop.
  const UniqueFd fd = HeldFiles::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (!fd) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::string text;
    bool failed = false;
    while (text.size() < limit) {
      const std::size_t filled = text.size();
      // Reads at most 16 KiB at a time: a limit of 20000 allows 16384 bytes and then 3616. Text
      // past the limit is cut off without an error.
      text.resize(std::min(limit, filled + (16u << 10)));
      const ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
      if (n < 0 && errno == EINTR) {
        // The buffer was grown before the read, so it must shrink back or the unused zero bytes
        // would count as text.
        text.resize(filled);
        continue;
      }
      if (n <= 0) {
        text.resize(filled);
        // End of file keeps the text read so far, while a read error discards it all.
        failed = n < 0;
        break;
      }
      text.resize(filled + static_cast<std::size_t>(n));
    }
    if (!failed) out = std::move(text);
  }
  return out;
}

}  // namespace ombrelith::core::DatabaseDiskWalk
