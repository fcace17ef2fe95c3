#pragma once

// The per-process files of /proc: listing the processes, reading one file of
// one process without building paths or allocating per call, and parsing the
// few files a process pass needs (stat, status, io, cmdline, the exe link,
// smaps_rollup).
//
// Process names are whatever bytes a process chose: they may hold ")", spaces,
// a newline or invalid UTF-8. The parsers here never trust them.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "Core/Foundation/UnicodeText.h"
#include "Core/Foundation/UniqueFd.h"
#include "Platform/PlatformError.h"

namespace ombrelith::platform {

// Whether `fd` (a file or a folder) lies on the kernel's process file system
// rather than in another tree, such as a test's fixture.
bool isOnProc(int fd);

// The fields of /proc/<pid>/stat a sampler uses.
struct ProcessStat {
  std::string_view name;  // the command name (comm), raw bytes, pointing into the parsed text
  char state = 0;         // R, S, D, Z, X...
  pid_t parentPID = 0;
  std::uint64_t userTicks = 0;    // utime, clock ticks
  std::uint64_t systemTicks = 0;  // stime, clock ticks
  // cutime and cstime: the whole CPU time of the children it has reaped
  // (theirs and their own reaped children's), clock ticks.
  std::uint64_t childUserTicks = 0;
  std::uint64_t childSystemTicks = 0;
  std::uint64_t startTicks = 0;  // starttime, clock ticks after boot
};

// Absent when the text is not a stat line. The name runs from the first "("
// to the LAST ")", because the name itself may hold both.
std::optional<ProcessStat> parseProcessStat(std::string_view text);

// The fields of /proc/<pid>/status a sampler uses.
struct ProcessStatus {
  uid_t effectiveUID = 0;
  std::uint64_t anonymousBytes = 0;  // RssAnon: private resident memory (0 for kernel threads)
  std::uint64_t swapBytes = 0;       // VmSwap
};

// Absent when the text has no well-formed Uid line.
std::optional<ProcessStatus> parseProcessStatus(std::string_view text);

// The two page counts of /proc/<pid>/statm a sampler uses. The resident
// pages less the shared ones (file-backed and shared memory) are the private
// resident pages, the RssAnon of the status file, at a fraction of its cost.
struct ProcessStatm {
  std::uint64_t residentPages = 0;
  std::uint64_t sharedPages = 0;
  // Never below zero, whatever the text said.
  std::uint64_t anonymousPages() const { return residentPages > sharedPages ? residentPages - sharedPages : 0; }
};

// Absent unless the text starts with at least three whole numbers.
std::optional<ProcessStatm> parseProcessStatm(std::string_view text);

// The anonymous memory of /proc/<pid>/smaps_rollup, each page divided among
// the processes that share it (a page a forked child has not written to yet
// is shared with its parent): resident (Pss_Anon) and swapped out (SwapPss).
// Summed over processes, every page counts once, where RssAnon and VmSwap
// count a shared page in each process. The kernel walks the process's page
// tables to write this file, so it costs far more than status or statm.
struct ProportionalMemory {
  std::uint64_t anonymousBytes = 0;  // Pss_Anon
  std::uint64_t swapBytes = 0;       // SwapPss
  std::uint64_t footprintBytes() const { return anonymousBytes + swapBytes; }
};

// Absent when the text has no well-formed Pss_Anon line (kernels before 5.8
// do not write one) or a malformed SwapPss line; a missing SwapPss counts 0.
std::optional<ProportionalMemory> parseSmapsRollup(std::string_view text);

// The storage bytes of /proc/<pid>/io (read_bytes, write_bytes).
struct ProcessIO {
  std::uint64_t readBytes = 0;
  std::uint64_t writeBytes = 0;
};

// Absent when either line is missing or malformed.
std::optional<ProcessIO> parseProcessIO(std::string_view text);

// The first argument of a /proc/<pid>/cmdline text (arguments separated by
// zero bytes); empty for kernel threads and processes that cleared theirs.
std::string_view firstArgument(std::string_view commandLine);

// The target of a /proc/<pid>/exe link without the " (deleted)" the kernel
// appends once the file has been removed or replaced.
std::string_view executableTarget(std::string_view link);

// Names read from /proc are checked and repaired as UTF-8 like every other text.
using core::unicode::isValidUTF8;
using core::unicode::repairedUTF8;

// An open /proc (or a fixture shaped like it). Reads go through one folder
// descriptor with relative paths, so a read costs an open, a read and a close.
class ProcessFolder {
 public:
  // Fails naming `proc`.
  static std::expected<ProcessFolder, PlatformError> open(const std::filesystem::path& proc);

  ProcessFolder(ProcessFolder&& other) noexcept = default;
  ProcessFolder& operator=(ProcessFolder&& other) noexcept = default;

  // Every process id (numeric entry) in listing order, into `pids` (cleared
  // first). A listing that cannot be read, or that fails part-way, is an
  // error naming the folder: a shorter list would read as ended processes.
  std::expected<void, PlatformError> listProcesses(std::vector<pid_t>& pids) const;

  // The whole file <pid>/<file> into `buffer`, grown as needed up to 1 MiB;
  // the answer views `buffer`. On failure the errno (ENOENT or ESRCH when the
  // process is gone, EACCES or EPERM when the kernel refuses).
  std::expected<std::string_view, int> read(pid_t pid, const char* file, std::string& buffer) const;

  // The target of the link <pid>/<file>; the errno on failure.
  std::expected<std::string, int> readLink(pid_t pid, const char* file) const;

  // <pid>/<file> opened for reading, to be read again and again with
  // readFromStart; the errno on failure.
  std::expected<core::UniqueFd, int> openFile(pid_t pid, const char* file) const;

  // Whether this is the kernel's own process table (procfs). Only there does
  // a kept descriptor follow its process: it reads the process's current
  // figures at every read and fails with ESRCH once the process has ended,
  // even when its pid has been handed out again. A file in another tree (a
  // fixture) may be replaced under a descriptor, which then reads the old one.
  bool isKernelTable() const { return kernelTable_; }

  // The whole file behind `fd`, read from its start with pread, into `buffer`
  // as read() does; ESRCH once the process behind a procfs file has ended,
  // EFBIG past `limit` bytes.
  static std::expected<std::string_view, int> readFromStart(int fd, std::string& buffer,
                                                            std::size_t limit = std::size_t{1} << 20);

 private:
  ProcessFolder(core::UniqueFd descriptor, std::string path, bool kernelTable)
      : fd_(std::move(descriptor)), path_(std::move(path)), kernelTable_(kernelTable) {}
  core::UniqueFd fd_;
  std::string path_;
  bool kernelTable_ = false;
};

}  // namespace ombrelith::platform
