#include "Platform/ProcessInDepth.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/ProcessFiles.h"
#include "Platform/SocketOwners.h"
#include "Platform/SystemFacts.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// The kernel keeps at most 15 bytes of a command name.
constexpr std::size_t inspectedCommandNameLimit = 15;
// Status, stat and cmdline are small; a cmdline may run long but what lies
// past this is never shown.
constexpr std::size_t inspectedFileLimit = 1 << 20;

std::string_view inspectedLastPathPiece(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether the text holds a whole line that starts with the key.
bool holdsWholeLine(std::string_view text, std::string_view key) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    if (text.substr(at, end - at).starts_with(key)) return true;
    at = end + 1;
  }
  return false;
}

// Reads a whole file of /proc; the errno on failure. The reads go straight
// into the text, each asking four times more than the last: a network
// table of thousands of sockets then costs a few reads, not one per page
// (each of which also costs the kernel a walk back to where the last one
// stopped), and a small file still one.
std::expected<std::string, int> readOpenFileText(const core::UniqueFd& fd) {
  if (!fd) return std::unexpected(errno);
  std::string text;
  std::size_t filled = 0;
  std::size_t room = 4096;
  for (;;) {
    if (text.size() < filled + room) text.resize(filled + room);
    const ssize_t got = ::read(fd.get(), text.data() + filled, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled >= inspectedFileLimit) break;
    room = std::min(room * 4, inspectedFileLimit - filled);
  }
  text.resize(filled);
  return text;
}

std::expected<std::string, int> readInspectedFile(const std::string& path) {
  return readOpenFileText(core::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
}

std::optional<std::string> readInspectedLink(const std::string& path) {
  char buffer[4096];
  ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::nullopt;
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Lines of "Key:\tvalue" in status; the value's first word.
std::optional<std::string_view> inspectedStatusValue(std::string_view status, std::string_view key) {
  std::optional<std::string_view> found;
  forEachLine(status, [&](std::string_view line) {
    if (found || !line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') return;
    auto words = splitWords(line.substr(key.size() + 1));
    if (!words.empty()) found = words.front();
  });
  return found;
}

// Hex words of /proc/net tables are printed from the address's memory as
// host-order integers, so copying each word's value back into memory
// restores the network-order bytes.
bool parseInspectedAddress(std::string_view hex, bool isIPv6, std::array<std::uint8_t, 16>& bytes) {
  bytes.fill(0);
  const std::size_t words = isIPv6 ? 4 : 1;
  if (hex.size() != words * 8) return false;
  for (std::size_t i = 0; i < words; ++i) {
    auto value = parseNumber<std::uint32_t>(hex.substr(i * 8, 8), 16);
    if (!value) return false;
    std::memcpy(bytes.data() + (isIPv6 ? i * 4 : 12), &*value, 4);
  }
  return true;
}

bool parseInspectedEndpoint(std::string_view text, bool isIPv6, std::array<std::uint8_t, 16>& bytes,
                            std::uint16_t& port) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  auto number = parseNumber<std::uint16_t>(text.substr(colon + 1), 16);
  if (!number || !parseInspectedAddress(text.substr(0, colon), isIPv6, bytes)) return false;
  port = *number;
  return true;
}

// The access mode a /proc descriptor link's permission bits show: the
// kernel sets owner read and owner write as the file was opened for them.
// A descriptor opened for neither (O_PATH) reads as read-only, as its
// fdinfo flags do.
int linkAccessMode(mode_t mode) {
  const bool reads = (mode & S_IRUSR) != 0;
  const bool writes = (mode & S_IWUSR) != 0;
  if (writes) return reads ? O_RDWR : O_WRONLY;
  return O_RDONLY;
}

// The access mode in a descriptor's fdinfo ("flags:\t0100002" in octal),
// read into the stack: the flags line comes second, within the first read.
// -1 when the file cannot be read or holds no flags.
int fdinfoAccessMode(int infoFolder, const char* number) {
  core::UniqueFd info(::openat(infoFolder, number, O_RDONLY | O_CLOEXEC));
  if (!info) return -1;
  char text[1024];
  std::size_t filled = 0;
  while (filled < sizeof text) {
    const ssize_t got = ::read(info.get(), text + filled, sizeof text - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
    if (holdsWholeLine(std::string_view(text, filled), "flags:")) break;
  }
  auto flags = inspectedStatusValue(std::string_view(text, filled), "flags");
  if (!flags) return -1;
  auto value = parseNumber<unsigned>(*flags, 8);
  if (!value) return -1;
  return static_cast<int>(*value & O_ACCMODE);
}

}  // namespace

int classicTCPState(int linuxState) {
  switch (linuxState) {
    case 1:
      return 4;  // established
    case 2:
      return 2;  // SYN sent
    case 3:
      return 3;  // SYN received
    case 4:
      return 6;  // FIN wait 1
    case 5:
      return 9;  // FIN wait 2
    case 6:
      return 10;  // time wait
    case 7:
      return 0;  // closed
    case 8:
      return 5;  // close wait
    case 9:
      return 8;  // last ACK
    case 10:
      return 1;  // listen
    case 11:
      return 7;  // closing
    case 12:
      return 3;  // a new connection's SYN received, not yet a socket of its own
    default:
      return -1;
  }
}

void parseInetSocketTable(std::string_view text, bool isTCP, bool isIPv6, SocketTables& into) {
  forEachLine(text, [&](std::string_view line) {
    auto words = splitWords(line);
    if (words.size() < 10 || !words[0].ends_with(':')) return;
    InetSocket socket;
    socket.isTCP = isTCP;
    socket.isIPv6 = isIPv6;
    if (!parseInspectedEndpoint(words[1], isIPv6, socket.localAddress, socket.localPort)) return;
    if (!parseInspectedEndpoint(words[2], isIPv6, socket.remoteAddress, socket.remotePort)) return;
    auto state = parseNumber<int>(words[3], 16);
    auto inode = parseNumber<std::uint64_t>(words[9]);
    if (!state || !inode || *inode == 0) return;
    socket.state = isTCP ? classicTCPState(*state) : -1;
    into.inet[*inode] = socket;
  });
}

void parseUnixSocketTable(std::string_view text, SocketTables& into) {
  forEachLine(text, [&](std::string_view line) {
    auto words = splitWords(line);
    if (words.size() < 7 || !words[0].ends_with(':')) return;
    auto state = parseNumber<int>(words[5], 16);
    auto inode = parseNumber<std::uint64_t>(words[6]);
    if (!state || !inode || *inode == 0) return;
    into.unixSockets[*inode] = *state == 3;  // SS_CONNECTED
  });
}

std::optional<pid_t> parseProcessGroup(std::string_view statText) {
  auto close = statText.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  // After the name: state, parent, group.
  auto words = splitWords(statText.substr(close + 1), " \t\n");
  if (words.size() < 3) return std::nullopt;
  return parseNumber<pid_t>(words[2]);
}

std::vector<std::string> parseArguments(std::string_view commandLine) {
  std::vector<std::string> arguments;
  while (!commandLine.empty()) {
    auto end = commandLine.find('\0');
    std::string_view argument = commandLine.substr(0, end);
    if (!isValidUTF8(argument)) break;
    arguments.emplace_back(argument);
    if (end == std::string_view::npos) break;
    commandLine.remove_prefix(end + 1);
  }
  return arguments;
}

ProcessInspection::ProcessInspection(SystemRoots roots) : roots_(std::move(roots)) {
  boot_ = bootTime(roots_).value_or(core::Date{});
  long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond > 0) ticksPerSecond_ = static_cast<std::uint64_t>(perSecond);
}

std::optional<std::string> ProcessInspection::readText(pid_t pid, const char* file, int* error) const {
  if (pid < 1) {
    if (error) *error = ESRCH;
    return std::nullopt;
  }
  auto text = readInspectedFile((roots_.proc / std::to_string(pid) / file).string());
  if (!text) {
    if (error) *error = text.error();
    return std::nullopt;
  }
  return std::move(*text);
}

std::optional<std::string> ProcessInspection::readLinkText(pid_t pid, const char* file) const {
  if (pid < 1) return std::nullopt;
  return readInspectedLink((roots_.proc / std::to_string(pid) / file).string());
}

std::vector<pid_t> ProcessInspection::allPIDs() const {
  std::vector<pid_t> pids;
  auto folder = ProcessFolder::open(roots_.proc);
  if (!folder || !folder->listProcesses(pids)) return {};
  return pids;
}

std::optional<InspectedIdentity> ProcessInspection::identity(pid_t pid) const {
  auto statText = readText(pid, "stat");
  if (!statText) return std::nullopt;
  auto stat = parseProcessStat(*statText);
  auto group = parseProcessGroup(*statText);
  auto statusText = readText(pid, "status");
  if (!stat || !group || !statusText) return std::nullopt;
  auto status = parseProcessStatus(*statusText);
  if (!status) return std::nullopt;

  InspectedIdentity identity;
  identity.parentPID = stat->parentPID;
  identity.processGroupID = *group;
  identity.uid = status->effectiveUID;
  identity.state = stat->state;
  identity.startTicks = stat->startTicks;
  identity.startedAt = boot_ + core::ReferenceClock::duration(static_cast<double>(stat->startTicks) /
                                                              static_cast<double>(ticksPerSecond_));
  std::string_view comm = stat->name;
  identity.name = isValidUTF8(comm) ? std::string(comm) : std::string();
  // A cut name is the start of the real one: take the executable's or the
  // first argument's file name when it extends it.
  if (comm.size() >= inspectedCommandNameLimit) {
    auto extends = [&](std::string_view candidate) {
      return candidate.size() > comm.size() && candidate.starts_with(comm) && isValidUTF8(candidate);
    };
    auto path = executablePath(pid);
    std::string_view fromExecutable = path ? inspectedLastPathPiece(*path) : std::string_view();
    if (extends(fromExecutable)) {
      identity.name = std::string(fromExecutable);
    } else if (auto line = readText(pid, "cmdline")) {
      std::string_view fromArgument = inspectedLastPathPiece(firstArgument(*line));
      if (extends(fromArgument)) identity.name = std::string(fromArgument);
    }
  }
  return identity;
}

std::optional<std::string> ProcessInspection::executablePath(pid_t pid) const {
  auto link = readLinkText(pid, "exe");
  if (!link) return std::nullopt;
  std::string_view target = executableTarget(*link);
  if (!target.starts_with('/') || !isValidUTF8(target)) return std::nullopt;
  return std::string(target);
}

std::optional<std::string> ProcessInspection::workingDirectory(pid_t pid) const {
  auto link = readLinkText(pid, "cwd");
  if (!link || !link->starts_with('/') || !isValidUTF8(*link)) return std::nullopt;
  return link;
}

std::vector<std::string> ProcessInspection::arguments(pid_t pid) const {
  auto line = readText(pid, "cmdline");
  if (!line) return {};
  return parseArguments(*line);
}

std::expected<std::vector<InspectedDescriptor>, int> ProcessInspection::descriptors(pid_t pid, bool withAccess) const {
  if (pid < 1) return std::unexpected(ESRCH);
  const auto processFolder = roots_.proc / std::to_string(pid);
  const auto fdFolder = processFolder / "fd";
  DIR* listing = ::opendir(fdFolder.c_str());
  if (!listing) {
    int error = errno;
    // A missing folder is a process that ended (or is ending) meanwhile.
    if (error == ENOENT || error == ESRCH || error == ENOTDIR) return std::unexpected(ESRCH);
    return std::unexpected(error);
  }
  std::vector<int> numbers;
  while (dirent* entry = ::readdir(listing)) {
    if (auto fd = parseNumber<int>(entry->d_name); fd && *fd >= 0) numbers.push_back(*fd);
  }
  std::sort(numbers.begin(), numbers.end());

  // A process may hold tens of thousands of descriptors: each is read
  // relative to its folder, already open, rather than by a whole path that
  // is built and walked again for every one.
  const int fdFolderHandle = ::dirfd(listing);
  // The kernel gives each descriptor's link the permission bits of its
  // access (owner read for reading, owner write for writing), so on /proc
  // one stat of the link answers what fdinfo's flags would, for a third of
  // the calls. A fixture folder's links carry no such bits: there the
  // flags are read from fdinfo.
  struct statfs folderSystem {};
  const bool accessInLinks =
      withAccess && ::fstatfs(fdFolderHandle, &folderSystem) == 0 && folderSystem.f_type == PROC_SUPER_MAGIC;
  core::UniqueFd infoFolder;
  bool infoFolderTried = false;
  std::vector<InspectedDescriptor> descriptors;
  descriptors.reserve(numbers.size());
  char number[16];
  char buffer[4096];
  for (int fd : numbers) {
    *std::to_chars(number, number + sizeof number - 1, fd).ptr = '\0';
    // A descriptor closed between the listing and this read is dropped.
    const ssize_t length = ::readlinkat(fdFolderHandle, number, buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) continue;
    const std::string_view link(buffer, static_cast<std::size_t>(length));
    InspectedDescriptor descriptor;
    descriptor.fd = fd;
    if (auto inode = socketInode(link)) {
      descriptor.kind = InspectedDescriptor::Kind::socket;
      descriptor.socketInode = *inode;
    } else if (link.starts_with('/')) {
      descriptor.kind = InspectedDescriptor::Kind::file;
      if (accessInLinks) {
        struct stat entry {};
        if (::fstatat(fdFolderHandle, number, &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
          descriptor.accessMode = linkAccessMode(entry.st_mode);
      } else if (withAccess) {
        if (!infoFolderTried) {
          infoFolderTried = true;
          infoFolder = core::UniqueFd(::open((processFolder / "fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        if (infoFolder) descriptor.accessMode = fdinfoAccessMode(infoFolder.get(), number);
      }
    }
    descriptor.target.assign(link);
    descriptors.push_back(std::move(descriptor));
  }
  ::closedir(listing);
  return descriptors;
}

SocketTables ProcessInspection::socketTables(pid_t pid) const {
  SocketTables tables;
  if (pid < 1) return tables;
  struct TableFile {
    const char* name;
    bool isTCP;
    bool isIPv6;
  };
  static constexpr TableFile inetTables[] = {
      {"net/tcp", true, false}, {"net/tcp6", true, true}, {"net/udp", false, false}, {"net/udp6", false, true}};
  for (const auto& table : inetTables) {
    if (auto text = readText(pid, table.name)) parseInetSocketTable(*text, table.isTCP, table.isIPv6, tables);
  }
  if (auto text = readText(pid, "net/unix")) parseUnixSocketTable(*text, tables);
  return tables;
}

std::expected<std::int64_t, int> ProcessInspection::threadCount(pid_t pid) const {
  int error = 0;
  auto status = readText(pid, "status", &error);
  if (!status) return std::unexpected(error == ENOENT ? ESRCH : error);
  auto value = inspectedStatusValue(*status, "Threads");
  auto count = value ? parseNumber<std::int64_t>(*value) : std::nullopt;
  if (!count) return std::unexpected(EPERM);
  return *count;
}

std::optional<InspectedUsage> ProcessInspection::usage(pid_t pid) const {
  auto statText = readText(pid, "stat");
  auto statusText = readText(pid, "status");
  if (!statText || !statusText) return std::nullopt;
  auto stat = parseProcessStat(*statText);
  auto status = parseProcessStatus(*statusText);
  if (!stat || !status) return std::nullopt;
  InspectedUsage usage;
  usage.footprintBytes = status->anonymousBytes + status->swapBytes;
  // Ticks to nanoseconds in whole numbers: a tick is at least a microsecond,
  // and the sum of a process's ticks stays far below the overflow.
  const std::uint64_t ticks = stat->userTicks + stat->systemTicks;
  const std::uint64_t perTick = 1'000'000'000ULL / ticksPerSecond_;
  const std::uint64_t limit = static_cast<std::uint64_t>(INT64_MAX) / (perTick == 0 ? 1 : perTick);
  usage.cpuTime = core::Duration(static_cast<std::int64_t>(std::min(ticks, limit) * perTick));
  return usage;
}

std::vector<pid_t> ProcessInspection::pids(pid_t processGroup) const {
  std::vector<pid_t> members;
  if (processGroup < 1) return members;
  for (pid_t pid : allPIDs()) {
    if (pid < 1) continue;
    auto statText = readText(pid, "stat");
    if (!statText) continue;
    if (auto group = parseProcessGroup(*statText); group && *group == processGroup) members.push_back(pid);
  }
  return members;
}

std::optional<std::string> ProcessInspection::userName(uid_t uid) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name ||
      found->pw_name[0] == '\0')
    return std::nullopt;
  std::string name(found->pw_name);
  if (!isValidUTF8(name)) return std::nullopt;
  return name;
}

}  // namespace ombrelith::platform
