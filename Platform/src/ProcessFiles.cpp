#include "Platform/ProcessFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>

#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Moves `at` past blanks and answers the next blank-separated word.
std::string_view nextWord(std::string_view text, std::size_t& at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  std::size_t start = at;
  while (at < text.size() && !isBlank(text[at])) ++at;
  // Empty only when nothing but blanks was left, which parseProcessStat takes as the end of the
  // line.
  return text.substr(start, at - start);
}

// Sets `value` to the whole word as a number; false, leaving it, when the
// word is not one.
template <class T>
bool parseWhole(std::string_view word, T& value) {
  auto number = parseNumber<T>(word);
  if (number) value = *number;
  return number.has_value();
}

// The number after a "Key:" prefix, skipping tabs and spaces, up to the next
// space; "1234 kB" gives 1234.
bool leadingNumber(std::string_view rest, std::uint64_t& value) {
  std::size_t at = 0;
  while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t')) ++at;
  // from_chars skips no blanks itself, hence the loop above. When it fails, on no digits or on
  // overflow, `value` keeps what it held.
  auto [end, ec] = std::from_chars(rest.data() + at, rest.data() + rest.size(), value);
  return ec == std::errc() && end != rest.data() + at;
}

// Writes no terminating zero; relativePath puts the slash right after the digits.
std::size_t appendPID(char* out, pid_t pid) {
  auto [end, ec] = std::to_chars(out, out + 16, pid);
  (void)ec;  // a pid always fits in 16 characters
  return static_cast<std::size_t>(end - out);
}

// "<pid>/<file>" into a caller's buffer; false when the file name is too long.
bool relativePath(char (&path)[64], pid_t pid, const char* file) {
  std::size_t length = appendPID(path, pid);
  std::size_t fileLength = std::strlen(file);
  // The two ones are the slash and the terminating zero: pid 1234 with "stat" needs 10 bytes.
  if (length + 1 + fileLength + 1 > sizeof path) return false;
  path[length++] = '/';
  std::memcpy(path + length, file, fileLength + 1);
  return true;
}

}  // namespace

std::optional<ProcessStat> parseProcessStat(std::string_view text) {
  const auto open = text.find('(');
  // The name may itself hold blanks and brackets, so it runs from the first "(" to the last ")":
  // "42 (a) b) S 1" gives "a) b". Counting words from the start of the line would go wrong there.
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcessStat stat;
  stat.name = text.substr(open + 1, close - open - 1);
  // Fields are numbered from 1 (the pid); the state is field 3, just after
  // the name, and the start time is field 22.
  std::size_t at = close + 1;
  // The pid and the name are already behind `at`; the increment below makes the next word field 3.
  int field = 2;
  for (;;) {
    std::string_view word = nextWord(text, at);
    if (word.empty()) return std::nullopt;  // the line ended before the start time
    ++field;
    switch (field) {
      case 3:
        if (word.size() != 1) return std::nullopt;
        stat.state = word[0];
        break;
      case 4:
        if (!parseWhole(word, stat.parentPID)) return std::nullopt;
        break;
      case 14:
        if (!parseWhole(word, stat.userTicks)) return std::nullopt;
        break;
      case 15:
        if (!parseWhole(word, stat.systemTicks)) return std::nullopt;
        break;
      case 16:
        if (!parseWhole(word, stat.childUserTicks)) return std::nullopt;
        break;
      case 17:
        if (!parseWhole(word, stat.childSystemTicks)) return std::nullopt;
        break;
      case 22:
        if (!parseWhole(word, stat.startTicks)) return std::nullopt;
        // The only successful way out, so a result always has every field above filled; later
        // fields are not looked at.
        return stat;
      default:
        break;
    }
  }
}

std::optional<ProcessStatus> parseProcessStatus(std::string_view text) {
  ProcessStatus status;
  bool haveUID = false, haveAnonymous = false, haveSwap = false;
  std::size_t at = 0;
  // Stops once all three lines are found, sparing the rest of the text.
  while (at < text.size() && !(haveUID && haveAnonymous && haveSwap)) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("Uid:")) {
      // Real, effective, saved and file-system ids: the second one counts.
      std::size_t cursor = 4;
      nextWord(line, cursor);
      // The call before this one drops the real id: "Uid: 1000 0 0 0" gives 0.
      if (!parseWhole(nextWord(line, cursor), status.effectiveUID)) return std::nullopt;
      haveUID = true;
    } else if (line.starts_with("RssAnon:")) {
      std::uint64_t kilobytes = 0;
      if (leadingNumber(line.substr(8), kilobytes)) status.anonymousBytes = kilobytes * 1024;
      haveAnonymous = true;
    } else if (line.starts_with("VmSwap:")) {
      std::uint64_t kilobytes = 0;
      if (leadingNumber(line.substr(7), kilobytes)) status.swapBytes = kilobytes * 1024;
      haveSwap = true;
    }
  }
  // Only the user id is required. Kernel threads have no memory lines, and their figures keep the
  // defaults.
  if (!haveUID) return std::nullopt;
  return status;
}

std::optional<ProcessStatm> parseProcessStatm(std::string_view text) {
  // size resident shared text lib data dirty, in pages.
  std::size_t at = 0;
  ProcessStatm statm;
  std::uint64_t size = 0;
  // Parsed only to step over it and to refuse malformed text: "2500 400 150" gives 400 resident
  // and 150 shared pages.
  if (!parseWhole(nextWord(text, at), size)) return std::nullopt;
  if (!parseWhole(nextWord(text, at), statm.residentPages)) return std::nullopt;
  if (!parseWhole(nextWord(text, at), statm.sharedPages)) return std::nullopt;
  return statm;
}

std::optional<ProportionalMemory> parseSmapsRollup(std::string_view text) {
  // A figure in kB, refused where its bytes would not fit 64 bits.
  auto kilobytes = [](std::string_view rest, std::uint64_t& bytes) {
    std::uint64_t value = 0;
    // Compared before multiplying, since an unsigned product would wrap around unnoticed.
    if (!leadingNumber(rest, value) || value > std::numeric_limits<std::uint64_t>::max() / 1024) return false;
    bytes = value * 1024;
    return true;
  };
  ProportionalMemory memory;
  bool haveAnonymous = false, haveSwap = false;
  std::size_t at = 0;
  while (at < text.size() && !(haveAnonymous && haveSwap)) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("Pss_Anon:")) {
      // Unlike in parseProcessStatus, a bad figure here refuses the whole result.
      if (!kilobytes(line.substr(9), memory.anonymousBytes)) return std::nullopt;
      haveAnonymous = true;
    } else if (line.starts_with("SwapPss:")) {
      if (!kilobytes(line.substr(8), memory.swapBytes)) return std::nullopt;
      haveSwap = true;
    }
  }
  // SwapPss may be missing and then keeps its default; the anonymous figure may not.
  if (!haveAnonymous) return std::nullopt;
  return memory;
}

std::optional<ProcessIO> parseProcessIO(std::string_view text) {
  ProcessIO io;
  bool haveRead = false, haveWrite = false;
  std::size_t at = 0;
  while (at < text.size() && !(haveRead && haveWrite)) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("read_bytes:")) {
      haveRead = leadingNumber(line.substr(11), io.readBytes);
      if (!haveRead) return std::nullopt;
    } else if (line.starts_with("write_bytes:")) {
      // Matching from the start of the line keeps "cancelled_write_bytes:" from being taken for
      // this one.
      haveWrite = leadingNumber(line.substr(12), io.writeBytes);
      if (!haveWrite) return std::nullopt;
    }
  }
  if (!haveRead || !haveWrite) return std::nullopt;
  return io;
}

// Arguments are separated by zero bytes; without one, find gives npos and the whole text is
// returned.
std::string_view firstArgument(std::string_view commandLine) { return commandLine.substr(0, commandLine.find('\0')); }

std::string_view executableTarget(std::string_view link) {
  constexpr std::string_view deleted = " (deleted)";
  // Linux adds this suffix to the link once the running file has been unlinked or replaced.
  if (link.ends_with(deleted)) link.remove_suffix(deleted.size());
  return link;
}

std::expected<ProcessFolder, PlatformError> ProcessFolder::open(const std::filesystem::path& proc) {
  core::UniqueFd fd(::open(proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(PlatformError::fromErrno(proc.string(), errno));
  // Asked before the descriptor is moved away in the next statement.
  const bool kernelTable = isOnProc(fd.get());
  return ProcessFolder(std::move(fd), proc.string(), kernelTable);
}

std::expected<void, PlatformError> ProcessFolder::listProcesses(std::vector<pid_t>& pids) const {
  pids.clear();
  // A descriptor of its own for each listing, so listings never share a
  // directory position.
  core::UniqueFd fd(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return std::unexpected(PlatformError::fromErrno(path_, errno));
  DIR* dir = ::fdopendir(fd.get());
  // On failure `fd` still owns the descriptor and closes it; ownership passes only after fdopendir
  // succeeds.
  if (!dir) return std::unexpected(PlatformError::fromErrno(path_, errno));
  (void)fd.release();  // the listing owns it now and closes it with closedir
  // readdir returns null both at the end and on an error, and only errno tells which, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9') continue;  // ".", "self", "sys"... and no leading zeros
    pid_t pid = 0;
    std::string_view text(name);
    if (parseWhole(text, pid) && pid > 0) pids.push_back(pid);
    errno = 0;
  }
  // Saved first, as closedir may change errno.
  int error = errno;
  ::closedir(dir);
  if (error != 0) {
    // A listing that broke off is emptied, so that processes not reached are not mistaken for
    // ended ones.
    pids.clear();
    return std::unexpected(PlatformError::fromErrno(path_, error));
  }
  return {};
}

std::expected<std::string_view, int> ProcessFolder::read(pid_t pid, const char* file, std::string& buffer) const {
  auto fd = openFile(pid, file);
  if (!fd) return std::unexpected(fd.error());
  return readFromStart(fd->get(), buffer);
}

std::expected<core::UniqueFd, int> ProcessFolder::openFile(pid_t pid, const char* file) const {
  char path[64];
  if (!relativePath(path, pid, file)) return std::unexpected(ENAMETOOLONG);
  core::UniqueFd fd(::openat(fd_.get(), path, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  return fd;
}

bool isOnProc(int fd) {
  struct statfs about {};
  // A failed fstatfs counts as not being on proc.
  return ::fstatfs(fd, &about) == 0 && about.f_type == PROC_SUPER_MAGIC;
}

std::expected<std::string_view, int> ProcessFolder::readFromStart(int fd, std::string& buffer, std::size_t limit) {
  // The buffer is grown but never shrunk, so reusing one across reads saves allocations.
  if (buffer.size() < 4096) buffer.resize(4096);
  std::size_t length = 0;
  for (;;) {
    // pread leaves the descriptor's position alone, so a kept descriptor can be read from the
    // start again and again.
    ssize_t got = ::pread(fd, buffer.data() + length, buffer.size() - length, static_cast<off_t>(length));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    length += static_cast<std::size_t>(got);
    // The files read here hand over their whole text in one read when it
    // fits, so a read that leaves room is the end.
    if (length < buffer.size()) break;
    if (buffer.size() > limit) return std::unexpected(EFBIG);
    // The one byte past the limit tells a file of exactly that size from a longer one. With a
    // limit of 10000 the sizes go 4096, 8192, 10001.
    buffer.resize(std::min(buffer.size() * 2, limit + 1));
  }
  // Needed too when the caller's buffer was already larger than the limit, as the loop then ends
  // without testing it.
  if (length > limit) return std::unexpected(EFBIG);
  return std::string_view(buffer.data(), length);
}

std::expected<std::string, int> ProcessFolder::readLink(pid_t pid, const char* file) const {
  char path[64];
  if (!relativePath(path, pid, file)) return std::unexpected(ENAMETOOLONG);
  std::string target(4096, '\0');
  ssize_t length = ::readlinkat(fd_.get(), path, target.data(), target.size());
  if (length < 0) return std::unexpected(errno);
  // readlinkat writes no terminating zero, so its returned length sets the size.
  target.resize(static_cast<std::size_t>(length));
  return target;
}

}  // namespace ombrelith::platform
