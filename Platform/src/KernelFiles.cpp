#include "Platform/KernelFiles.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::platform {

namespace {

// Many more than the files a tick reads; past it the longest unused is
// closed.
constexpr std::size_t mostKept = 64;

struct KeptFile {
  core::UniqueFd fd;
  std::uint64_t usedAt = 0;
};

struct KeptFiles {
  std::unordered_map<std::string, KeptFile> files;
  std::uint64_t reads = 0;
};

std::error_code lastError() { return {errno, std::generic_category()}; }

bool onProc(int fd) {
  struct statfs about {};
  if (::fstatfs(fd, &about) != 0) return false;
  return about.f_type == PROC_SUPER_MAGIC;
}

// Read from offset 0 on: the kernel makes the text anew for a read there.
std::expected<std::string, std::error_code> readFromStart(int fd, std::size_t limit) {
  std::string text(4096, '\0');
  std::size_t filled = 0;
  for (;;) {
    if (filled == text.size()) {
      if (text.size() > limit) return std::unexpected(std::make_error_code(std::errc::file_too_large));
      text.resize(std::min(text.size() * 2, limit + 1));
    }
    const ssize_t n = ::pread(fd, text.data() + filled, text.size() - filled, static_cast<off_t>(filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(lastError());
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  text.resize(filled);
  return text;
}

}  // namespace

std::expected<std::string, std::error_code> readKernelFile(const std::filesystem::path& file, std::size_t limit) {
  thread_local KeptFiles kept;
  const std::uint64_t now = ++kept.reads;
  if (auto found = kept.files.find(file.native()); found != kept.files.end()) {
    auto text = readFromStart(found->second.fd.get(), limit);
    if (text || text.error() == std::errc::file_too_large) {
      found->second.usedAt = now;
      return text;
    }
    // Failing: the path is opened afresh.
    kept.files.erase(found);
  }
  core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(lastError());
  auto text = readFromStart(fd.get(), limit);
  if (!text || !onProc(fd.get())) return text;
  if (kept.files.size() >= mostKept) {
    auto oldest = kept.files.begin();
    for (auto it = kept.files.begin(); it != kept.files.end(); ++it)
      if (it->second.usedAt < oldest->second.usedAt) oldest = it;
    kept.files.erase(oldest);
  }
  kept.files.emplace(file.native(), KeptFile{std::move(fd), now});
  return text;
}

}  // namespace ombrelith::platform
