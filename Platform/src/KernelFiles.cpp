#include "Platform/KernelFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <unordered_map>
#include <utility>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/ProcessFiles.h"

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

std::error_code errorOf(int code) { return {code, std::generic_category()}; }

// The whole text from the start: the kernel makes it anew for a read there.
std::expected<std::string, std::error_code> readWhole(int fd, std::size_t limit) {
  std::string text;
  auto read = ProcessFolder::readFromStart(fd, text, limit);
  if (!read) return std::unexpected(errorOf(read.error()));
  text.resize(read->size());
  return text;
}

}  // namespace

std::expected<std::string, std::error_code> readKernelFile(const std::filesystem::path& file, std::size_t limit) {
  thread_local KeptFiles kept;
  const std::uint64_t now = ++kept.reads;
  if (auto found = kept.files.find(file.native()); found != kept.files.end()) {
    auto text = readWhole(found->second.fd.get(), limit);
    if (text || text.error() == std::errc::file_too_large) {
      found->second.usedAt = now;
      return text;
    }
    // Failing: the path is opened afresh.
    kept.files.erase(found);
  }
  core::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(errorOf(errno));
  auto text = readWhole(fd.get(), limit);
  if (!text || !isOnProc(fd.get())) return text;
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
