// Which app a process belongs to, as app resolution reads it: the input is a
// process's stat text, a zero byte, then its cgroup text (without the zero
// byte, only a cgroup file and no stat), written into a scratch /proc and read
// by readProcessScope. The desktop id it names is then looked up as a desktop
// file, as the resolver does: an id taken from a unit name must never lead
// out of the applications folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzScratch.h"
#include "Platform/AppScopes.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ProcessFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrelith::platform;

constexpr pid_t pid = 4242;

// <root>/proc/<pid> for the process's files, <root>/data/applications for
// desktop files.
struct Scratch : ombrelith::fuzz::ScratchFolder {
  Scratch() : ScratchFolder("scopes") {
    fs::create_directories(root / "proc" / std::to_string(pid));
    fs::create_directories(root / "data" / "applications");
  }
  fs::path processFile(const char* file) const { return root / "proc" / std::to_string(pid) / file; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto zero = input.find('\0');
  std::error_code ignored;
  if (zero == std::string_view::npos) {
    fs::remove(scratch.processFile("stat"), ignored);
    ombrelith::fuzz::writeFresh(scratch.processFile("cgroup"), input);
  } else {
    ombrelith::fuzz::writeFresh(scratch.processFile("stat"), input.substr(0, zero));
    ombrelith::fuzz::writeFresh(scratch.processFile("cgroup"), input.substr(zero + 1));
  }

  const ProcessScope scope = readProcessScope(pid, SystemRoots::under(scratch.root));
  if (scope.isSystem && scope.desktopID) std::abort();
  if (!scope.desktopID) return 0;
  const std::string& id = *scope.desktopID;
  if (id.empty() || id.front() == '.' || id.find('/') != std::string::npos || id.find('\0') != std::string::npos ||
      !isValidUTF8(id))
    std::abort();

  const std::vector<fs::path> folders{scratch.root / "data"};
  if (auto file = findDesktopFile(id, folders); file && file->parent_path() != folders[0] / "applications")
    std::abort();
  return 0;
}
