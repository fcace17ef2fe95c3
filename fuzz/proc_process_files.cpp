// One file of one process in /proc, as a process pass reads it: the bytes are
// written as a process's file in a scratch /proc, read back through
// ProcessFolder (whose buffer grows for large files), and given to every
// parser of a process's files: stat, status, statm, io, smaps_rollup, cmdline, the exe
// link and a DRM descriptor's fdinfo. A file may hold anything a process chose to name
// itself, so each parser must take any bytes.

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
#include "Platform/DrmGraphics.h"
#include "Platform/ProcessFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrelith::platform;

constexpr pid_t pid = 4242;

// A scratch /proc holding one process folder, made once per run and removed
// at its end; every input overwrites the same file.
struct ScratchProc {
  fs::path root;
  ProcessFolder folder;

  static ScratchProc make() {
    char name[] = "/tmp/ombrelith-fuzz-proc-XXXXXX";
    if (!::mkdtemp(name)) std::abort();
    fs::create_directory(fs::path(name) / std::to_string(pid));
    auto opened = ProcessFolder::open(name);
    if (!opened) std::abort();
    return {name, std::move(*opened)};
  }
  ~ScratchProc() {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
};

ScratchProc& scratch() {
  static ScratchProc proc = ScratchProc::make();
  return proc;
}

bool within(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto& proc = scratch();
  ombrelith::fuzz::writeFresh(proc.root / std::to_string(pid) / "stat", input);
  static std::string buffer;
  auto read = proc.folder.read(pid, "stat", buffer);
  // Up to its limit, the reader hands over the file exactly.
  if (input.size() < (std::size_t{1} << 20) && (!read || *read != input)) std::abort();
  const std::string_view text = read ? *read : input;

  if (auto stat = parseProcessStat(text)) {
    if (!within(stat->name, text)) std::abort();
    const std::string name = isValidUTF8(stat->name) ? std::string(stat->name) : repairedUTF8(stat->name);
    if (!isValidUTF8(name)) std::abort();
  }
  (void)isKernelThreadStat(text);
  (void)parseProcessStatus(text);
  if (auto statm = parseProcessStatm(text); statm && statm->anonymousPages() > statm->residentPages) std::abort();
  (void)parseProcessIO(text);
  // Each figure fits 64 bits as bytes, and so does their sum.
  if (auto memory = parseSmapsRollup(text); memory && memory->footprintBytes() < memory->anonymousBytes) std::abort();
  (void)parseDrmFdinfo(pid, text);

  const std::string_view argument = firstArgument(text);
  if (!within(argument, text) || argument.find('\0') != std::string_view::npos) std::abort();
  if (!within(executableTarget(text), text)) std::abort();

  // Repairing leaves valid text alone and always gives valid text.
  const std::string repaired = repairedUTF8(text);
  if (!isValidUTF8(repaired) || (isValidUTF8(text) && repaired != text)) std::abort();
  return 0;
}
