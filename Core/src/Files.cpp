/*
 * Writes files so that readers see either the old contents or the new, reads files up to a size
 * limit, and creates folders private to the user. Errors come back as error codes, mostly taken
 * from errno.
 */
#include "Core/Files.h"

#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrelith::core {

namespace {
std::error_code lastError() { return {errno, std::generic_category()}; }
}  // namespace

std::expected<void, std::error_code> writeFileAtomically(const std::filesystem::path& file,
                                                         std::string_view contents, mode_t mode) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    // In the same folder as the target, since rename cannot cross file systems.
    temporary = folder / ("." + file.filename().string() + ".tmp-" + std::to_string(rng() & 0xffffffffu));
    // O_EXCL refuses a name already in use; only that case tries another random name, up to eight
    // times.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return std::unexpected(lastError());
  }
  if (fd < 0) return std::unexpected(lastError());
  // The umask may have narrowed the mode; private files must be exactly what was asked.
  ::fchmod(fd, mode);
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close and unlink, which may change errno.
      auto ec = lastError();
      ::close(fd);
      ::unlink(temporary.c_str());
      return std::unexpected(ec);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    auto ec = lastError();
    ::unlink(temporary.c_str());
    return std::unexpected(ec);
  }
  // Comes after the flush, so contents that failed to reach the disk do not replace the old file.
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    auto ec = lastError();
    ::unlink(temporary.c_str());
    return std::unexpected(ec);
  }
  return {};
}

std::expected<std::string, std::error_code> readFile(const std::filesystem::path& file, std::size_t limit) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(lastError());
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      auto ec = lastError();
      ::close(fd);
      return std::unexpected(ec);
    }
    if (n == 0) break;
    // Tested before appending, so out stays within limit; a file of exactly limit bytes is still
    // accepted.
    if (out.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return std::unexpected(std::error_code(EFBIG, std::generic_category()));
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::error_code createPrivateDirectories(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.empty() || std::filesystem::is_directory(folder, ec)) return {};
  // Parents come first; the root is its own parent, which ends the recursion.
  if (auto parent = folder.parent_path(); !parent.empty() && parent != folder)
    if (auto e = createPrivateDirectories(parent)) return e;
  // EEXIST is accepted because another process may create the folder after the check above.
  // Folders that already exist keep their mode.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return lastError();
  return {};
}

}  // namespace ombrelith::core
