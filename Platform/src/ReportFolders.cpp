/*
 * Lists the visible entries of a folder with their modification times, and reads the beginning of
 * a regular file. A folder that cannot be opened gives an empty list, and a file that cannot be
 * opened gives no value.
 */
#include "Platform/ReportFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::platform {

std::vector<DatedEntry> datedEntriesOf(const std::filesystem::path& folder) {
  std::vector<DatedEntry> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    if (path.filename().native().starts_with('.')) continue;
    DatedEntry entry{path, std::nullopt};
    struct stat info {};
    // stat follows links, so a link carries its target's time. An entry whose stat fails, such as
    // a dangling link, is still listed, without a time.
    if (::stat(path.c_str(), &info) == 0)
      entry.modified = core::ReferenceClock::fromUnixSeconds(static_cast<double>(info.st_mtim.tv_sec) +
                                                             static_cast<double>(info.st_mtim.tv_nsec) / 1e9);
    out.push_back(std::move(entry));
  }
  return out;
}

std::optional<FileStart> readFileStart(const std::filesystem::path& file, std::size_t limit) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat info {};
  // Testing the open descriptor instead of the path ensures that the file checked is the one read.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileStart start;
  start.bytes.resize(limit);
  std::size_t filled = 0;
  while (filled < limit) {
    const ssize_t got = ::read(fd.get(), start.bytes.data() + filled, limit - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Bytes read before the error are kept and returned with the flag.
      start.readFailed = true;
      break;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  start.bytes.resize(filled);
  return start;
}

}  // namespace ombrelith::platform
