#pragma once

// The workload of known truth that the kernel agreement test records, and
// the kernel's own counters it is checked against.
//
// The workload runs in processes of its own, each started from a copy of the
// test program in a role (the role is read before main, see
// KernelAgreementLiveTests.cpp), so that they are small, single-threaded
// processes whose memory is their own rather than a copy of the test's:
//   - the parent: the app's main process; on command it keeps a busy child,
//     forks short-lived children that burn CPU and exit unseen, holds an
//     anonymous region shared with forked sleepers, and moves bytes over TCP;
//   - the server: the peer inside a network namespace of its own, at the far
//     end of a veth pair, which takes an upload and serves a paced fetch.
// Each role reads one command a line on its standard input and answers one
// line on its standard output ("ok ..." or "error ...").

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace ombrelith::kernel_agreement_tests {

// The variable that names a copy's role.
inline constexpr const char* roleVariable = "OMBRELITH_KERNEL_AGREEMENT_ROLE";

// ---- lines over pipes and sockets -------------------------------------------

inline bool writeAll(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::send(fd, at, size, MSG_NOSIGNAL);
    const ssize_t written = put < 0 && errno == ENOTSOCK ? ::write(fd, at, size) : put;
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

inline bool sayLine(int fd, std::string line) {
  line += '\n';
  return writeAll(fd, line.data(), line.size());
}

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without its newline; none at the end of the stream, on an
  // error, or when `timeoutMs` passes first (negative: no limit).
  std::optional<std::string> next(int timeoutMs = -1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (const auto at = buffer_.find('\n'); at != std::string::npos) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        return line;
      }
      if (timeoutMs >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd ready{fd_, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return std::nullopt;
      }
      char chunk[4096];
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

// A pipe whose two ends lie above the standard descriptors and close on exec,
// so that laying a child's descriptors out never overwrites one of them (the
// test may run with its standard input closed).
inline bool pipeAboveStandard(int (&ends)[2]) {
  int raw[2];
  if (::pipe2(raw, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    ends[i] = ::fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
    ::close(raw[i]);
  }
  return ends[0] >= 0 && ends[1] >= 0;
}

// ---- CPU ------------------------------------------------------------------

inline std::int64_t processCPUNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Keeps a core busy until this process has used `nanoseconds` more CPU time,
// as its own CPU clock counts it.
inline void burnCPU(std::int64_t nanoseconds) {
  const std::int64_t start = processCPUNanoseconds();
  volatile std::uint64_t spin = 0;
  while (processCPUNanoseconds() - start < nanoseconds)
    for (int i = 0; i < 20'000; ++i) spin = spin + 1;
}

// ---- programs run to their end ------------------------------------------------

// Runs a program (no shell) with a time limit, its output kept for the error.
inline std::expected<void, std::string> runProgram(const std::vector<std::string>& arguments, int seconds = 10) {
  int output[2];
  if (!pipeAboveStandard(output)) return std::unexpected(std::string("no pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(output[1]);
  std::string said;
  if (spawned != 0) {
    ::close(output[0]);
    return std::unexpected(arguments[0] + " could not start: " + std::strerror(spawned));
  }
  // The child stays unreaped until waited for, so its pid cannot name another
  // process when the time limit signals it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  for (;;) {
    char chunk[512];
    pollfd ready{output[0], POLLIN, 0};
    if (::poll(&ready, 1, 20) > 0) {
      const ssize_t got = ::read(output[0], chunk, sizeof chunk);
      if (got > 0 && said.size() < 4096) said.append(chunk, static_cast<std::size_t>(got));
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(output[0]);
      return std::unexpected(arguments[0] + " took longer than " + std::to_string(seconds) + " s");
    }
  }
  ::close(output[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  std::string command;
  for (const auto& argument : arguments) command += (command.empty() ? "" : " ") + argument;
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  return std::unexpected("`" + command + "` failed: " + (said.empty() ? "exit " + std::to_string(status) : said));
}

// ---- TCP ------------------------------------------------------------------

// A connected socket, or -1 after at most five seconds.
inline int connectTo(const std::string& address, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
    ::close(fd);
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    pollfd ready{fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (errno != EINPROGRESS || ::poll(&ready, 1, 5000) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const timeval limit{20, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  return fd;
}

inline bool sendPattern(int fd, std::uint64_t bytes) {
  static const std::string pattern(64 << 10, 'z');
  while (bytes > 0) {
    const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, pattern.size()));
    if (!writeAll(fd, pattern.data(), part)) return false;
    bytes -= part;
  }
  return true;
}

// Reads until the peer closes, or exactly `limit` bytes when given; the bytes read.
inline std::uint64_t drain(int fd, std::optional<std::uint64_t> limit = std::nullopt) {
  std::uint64_t total = 0;
  char chunk[64 << 10];
  while (!limit || total < *limit) {
    const std::size_t want =
        limit ? static_cast<std::size_t>(std::min<std::uint64_t>(*limit - total, sizeof chunk)) : sizeof chunk;
    const ssize_t got = ::recv(fd, chunk, want, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<std::uint64_t>(got);
  }
  return total;
}

// A line of at most 128 bytes read a byte at a time, so nothing after it is taken.
inline std::string headerLine(int fd) {
  std::string line;
  char c = 0;
  while (line.size() < 128 && ::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
  return line;
}

// ---- the parent role ---------------------------------------------------------

[[noreturn]] inline void parentRole() {
  LineReader commands(0);
  struct Burner {
    pid_t pid = -1;
    int orders = -1;
    std::unique_ptr<LineReader> answers;
  } burner;
  std::vector<pid_t> sleepers;
  int hold = -1;
  void* region = nullptr;
  std::size_t regionBytes = 0;
  int upload = -1;
  std::uint64_t uploadLeft = 0;

  auto quietStandardFiles = [] {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::dup2(null, 0);
    ::dup2(null, 1);
  };

  while (auto line = commands.next()) {
    std::istringstream words(*line);
    std::string verb;
    words >> verb;
    std::string answer = "ok";
    if (verb == "burner") {
      // A child that stays, burning CPU on its parent's orders.
      int orders[2], answers[2];
      if (::pipe2(orders, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) {
        answer = "error no pipe";
      } else if (const pid_t pid = ::fork(); pid == 0) {
        quietStandardFiles();
        LineReader received(orders[0]);
        std::int64_t burned = 0;
        while (auto order = received.next()) {
          if (!order->starts_with("burn ")) break;
          const std::int64_t before = processCPUNanoseconds();
          burnCPU(std::stoll(order->substr(5)) * 1'000'000);
          burned += processCPUNanoseconds() - before;
          sayLine(answers[1], std::to_string(burned));
        }
        ::_exit(0);
      } else {
        ::close(orders[0]);
        ::close(answers[1]);
        burner = {pid, orders[1], std::make_unique<LineReader>(answers[0])};
      }
    } else if (verb == "burn" && burner.answers) {
      std::string milliseconds;
      words >> milliseconds;
      auto burned = sayLine(burner.orders, "burn " + milliseconds) ? burner.answers->next() : std::nullopt;
      answer = burned ? "ok " + *burned : "error the burner is gone";
    } else if (verb == "end-burner" && burner.answers) {
      sayLine(burner.orders, "exit");
      ::waitpid(burner.pid, nullptr, 0);
      burner = {};
    } else if (verb == "short") {
      // Children that burn and end between two looks: only their parent's
      // counters of reaped children ever hold their CPU time.
      int count = 0;
      std::int64_t milliseconds = 0;
      words >> count >> milliseconds;
      std::vector<pid_t> children;
      for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
          quietStandardFiles();
          burnCPU(milliseconds * 1'000'000);
          ::_exit(0);
        }
        if (pid > 0) children.push_back(pid);
      }
      for (const pid_t pid : children) ::waitpid(pid, nullptr, 0);
      if (static_cast<int>(children.size()) != count) answer = "error fork failed";
    } else if (verb == "sleepers") {
      // An anonymous region filled before the fork, so every sleeper maps the
      // same pages: proportionally each holds a share of them.
      int count = 0;
      std::size_t mebibytes = 0;
      words >> count >> mebibytes;
      regionBytes = mebibytes << 20;
      region = ::mmap(nullptr, regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      int holding[2];
      if (region == MAP_FAILED || ::pipe2(holding, O_CLOEXEC) != 0) {
        answer = "error no region";
      } else {
        std::memset(region, 0x5a, regionBytes);
        for (int i = 0; i < count; ++i) {
          const pid_t pid = ::fork();
          if (pid == 0) {
            quietStandardFiles();
            ::close(holding[1]);
            char c = 0;
            while (::read(holding[0], &c, 1) > 0) {
            }
            ::_exit(0);
          }
          if (pid > 0) sleepers.push_back(pid);
        }
        ::close(holding[0]);
        hold = holding[1];
      }
    } else if (verb == "end-sleepers") {
      ::close(hold);
      hold = -1;
      for (const pid_t pid : sleepers) ::waitpid(pid, nullptr, 0);
      sleepers.clear();
      if (region && region != MAP_FAILED) ::munmap(region, regionBytes);
      region = nullptr;
    } else if (verb == "upload") {
      std::string address;
      int port = 0;
      std::uint64_t total = 0, first = 0;
      words >> address >> port >> total >> first;
      upload = connectTo(address, port);
      if (upload < 0 || !sayLine(upload, "U " + std::to_string(total)) || !sendPattern(upload, first))
        answer = "error upload to " + address + " failed: " + std::strerror(errno);
      uploadLeft = total - first;
    } else if (verb == "upload-rest") {
      char acknowledged = 0;
      if (upload < 0 || !sendPattern(upload, uploadLeft) || ::recv(upload, &acknowledged, 1, 0) != 1)
        answer = "error the upload's end failed";
    } else if (verb == "close-upload") {
      ::close(upload);
      upload = -1;
    } else if (verb == "fetch") {
      std::string address;
      int port = 0;
      std::uint64_t bytes = 0;
      int milliseconds = 0;
      words >> address >> port >> bytes >> milliseconds;
      const int fd = connectTo(address, port);
      if (fd < 0 || !sayLine(fd, "F " + std::to_string(bytes) + " " + std::to_string(milliseconds))) {
        answer = "error fetch from " + address + " failed";
      } else {
        answer = "ok " + std::to_string(drain(fd));
      }
      if (fd >= 0) ::close(fd);
    } else {
      answer = "error unknown command " + *line;
    }
    if (!sayLine(1, answer)) break;
  }
  ::_exit(0);
}

// ---- the server role ---------------------------------------------------------

inline void serveConnection(int fd) {
  std::istringstream header(headerLine(fd));
  std::string kind;
  std::uint64_t bytes = 0;
  header >> kind >> bytes;
  if (kind == "U") {
    if (drain(fd, bytes) == bytes) writeAll(fd, "k", 1);
    drain(fd);
  } else if (kind == "F") {
    // The bytes in ten parts spread over the time asked, then the end.
    int milliseconds = 0;
    header >> milliseconds;
    constexpr int parts = 10;
    for (int part = 0; part < parts; ++part) {
      const std::uint64_t size = part + 1 < parts ? bytes / parts : bytes - (parts - 1) * (bytes / parts);
      if (!sendPattern(fd, size)) break;
      if (part + 1 < parts) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds / parts));
    }
    ::shutdown(fd, SHUT_WR);
    drain(fd);
  }
  ::close(fd);
}

[[noreturn]] inline void serverRole() {
  LineReader commands(0);
  if (::unshare(CLONE_NEWNET) != 0) {
    sayLine(1, std::string("error a network namespace could not be made: ") + std::strerror(errno));
    ::_exit(1);
  }
  sayLine(1, "ready");
  // configure <ip program> <interface> <address/prefix> <port>
  const auto line = commands.next();
  if (!line) ::_exit(0);
  std::istringstream words(*line);
  std::string verb, ip, link, address;
  int port = 0;
  words >> verb >> ip >> link >> address >> port;
  // No IPv6 on the link: its neighbour discovery would add packets of its own.
  std::ofstream("/proc/sys/net/ipv6/conf/" + link + "/disable_ipv6") << "1";
  for (const auto& step : std::vector<std::vector<std::string>>{{ip, "link", "set", "lo", "up"},
                                                                {ip, "addr", "add", address, "dev", link},
                                                                {ip, "link", "set", link, "up"}}) {
    if (auto ran = runProgram(step); !ran) {
      sayLine(1, "error " + ran.error());
      ::_exit(1);
    }
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(static_cast<std::uint16_t>(port));
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(listener, 4) != 0) {
    sayLine(1, std::string("error the server cannot listen: ") + std::strerror(errno));
    ::_exit(1);
  }
  sayLine(1, "listening");
  // Serves one connection at a time until its standard input ends.
  for (;;) {
    pollfd ready[2] = {{0, POLLIN, 0}, {listener, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    if (ready[0].revents) {
      char c = 0;
      if (::read(0, &c, 1) <= 0) ::_exit(0);
    }
    if (ready[1].revents & POLLIN) {
      const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) {
        const timeval limit{20, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        serveConnection(connection);
      }
    }
  }
}

// ---- the test's side ------------------------------------------------------------

// A process of the workload, spoken to a line at a time. Ending it closes its
// commands; one that does not end by itself within five seconds is killed
// (it is never reaped before, so its pid stays its own).
class Worker {
 public:
  // `program` with `arguments` (the first names it), the role variable set
  // when a role is given, and `third` as its descriptor 3 when given.
  static std::expected<std::unique_ptr<Worker>, std::string> start(const std::string& program,
                                                                   const std::vector<std::string>& arguments,
                                                                   std::optional<std::string> role,
                                                                   std::optional<int> third = std::nullopt) {
    int commands[2], answers[2];
    if (!pipeAboveStandard(commands) || !pipeAboveStandard(answers))
      return std::unexpected(std::string("no pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 0);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 1);
    if (third) posix_spawn_file_actions_adddup2(&actions, *third, 3);
    // The test ignores SIGPIPE while it runs; its workload does not.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    if (role) environment.push_back(std::string(roleVariable) + "=" + *role);
    std::vector<char*> argv, envp;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(commands[0]);
    ::close(answers[1]);
    if (spawned != 0) {
      ::close(commands[1]);
      ::close(answers[0]);
      return std::unexpected(program + " could not start: " + std::strerror(spawned));
    }
    return std::unique_ptr<Worker>(new Worker(pid, commands[1], answers[0]));
  }

  ~Worker() { end(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  pid_t pid() const { return pid_; }

  bool send(const std::string& line) { return commands_ >= 0 && sayLine(commands_, line); }

  // The next line it says: an "error ..." line, silence for `timeoutMs` or
  // its end are errors that say what was awaited.
  std::expected<std::string, std::string> answer(const std::string& awaited, int timeoutMs = 30'000) {
    auto line = answers_.next(timeoutMs);
    if (!line) return std::unexpected(awaited + ": no answer from pid " + std::to_string(pid_));
    if (line->starts_with("error")) return std::unexpected(awaited + ": " + *line);
    return *line;
  }

  std::expected<std::string, std::string> ask(const std::string& command, int timeoutMs = 30'000) {
    if (!send(command)) return std::unexpected(command + ": pid " + std::to_string(pid_) + " is gone");
    return answer(command, timeoutMs);
  }

  // Closes its commands and waits for it to end.
  void end() {
    if (pid_ <= 0) return;
    if (commands_ >= 0) ::close(commands_);
    commands_ = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(answersFd_);
    pid_ = -1;
  }

 private:
  Worker(pid_t pid, int commands, int answers)
      : pid_(pid), commands_(commands), answersFd_(answers), answers_(answers) {}

  pid_t pid_;
  int commands_;
  int answersFd_;
  LineReader answers_;
};

// ---- an app scope ----------------------------------------------------------------

inline std::string wholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A control group named the way desktops name the unit an app runs in, so the
// app resolver files every process in it under the app's desktop entry.
class AppScope {
 public:
  static std::expected<std::unique_ptr<AppScope>, std::string> create(const std::string& unit) {
    // The unified hierarchy: its mount point, wherever this system mounts it.
    std::ifstream mounts("/proc/self/mountinfo");
    std::optional<std::filesystem::path> hierarchy;
    for (std::string line; !hierarchy && std::getline(mounts, line);) {
      const auto separator = line.find(" - ");
      if (separator == std::string::npos || !line.substr(separator + 3).starts_with("cgroup2 ")) continue;
      std::istringstream fields(line.substr(0, separator));
      std::string field;
      for (int i = 0; i < 5 && fields >> field; ++i) {
      }
      hierarchy = field;
    }
    if (!hierarchy) return std::unexpected(std::string("no unified control-group hierarchy is mounted"));
    const auto folder = *hierarchy / unit;
    if (::mkdir(folder.c_str(), 0755) != 0)
      return std::unexpected("the app scope " + folder.string() + " could not be made: " + std::strerror(errno));
    return std::unique_ptr<AppScope>(new AppScope(folder));
  }

  ~AppScope() {
    // Whatever is left of the workload ends with its scope.
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (::rmdir(folder_.c_str()) == 0 || errno == ENOENT) return;
      if (attempt == 0) std::ofstream(folder_ / "cgroup.kill") << "1";
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }
  AppScope(const AppScope&) = delete;
  AppScope& operator=(const AppScope&) = delete;

  std::expected<void, std::string> add(pid_t pid) {
    std::ofstream procs(folder_ / "cgroup.procs");
    procs << pid << std::flush;
    if (!procs) return std::unexpected("pid " + std::to_string(pid) + " could not join " + folder_.string());
    return {};
  }

  // The processes in the scope, as the kernel lists them.
  std::vector<pid_t> processes() const {
    std::vector<pid_t> out;
    std::istringstream listed(wholeFile(folder_ / "cgroup.procs"));
    for (pid_t pid = 0; listed >> pid;) out.push_back(pid);
    std::sort(out.begin(), out.end());
    return out;
  }

  // The CPU time every process used while in the scope, ended ones too.
  std::optional<double> cpuSeconds() const {
    std::istringstream stat(wholeFile(folder_ / "cpu.stat"));
    std::string key;
    for (std::uint64_t value = 0; stat >> key >> value;)
      if (key == "usage_usec") return static_cast<double>(value) / 1e6;
    return std::nullopt;
  }

 private:
  explicit AppScope(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

// ---- the kernel's counters of a process ---------------------------------------

// What /proc says of one process: its CPU time with that of the children it
// reaped (utime, stime, cutime, cstime), the bytes it and its reaped children
// caused to be written to storage, and its anonymous memory, resident and
// proportional.
struct ProcessCounters {
  double cpuSeconds = 0;
  std::uint64_t writeBytes = 0;
  std::uint64_t rssAnonBytes = 0;
  std::uint64_t pssAnonBytes = 0;
  std::string name;
};

inline std::uint64_t numberAfter(const std::string& text, std::string_view key) {
  const auto at = text.find(key);
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + key.size(), nullptr, 10);
}

inline std::optional<ProcessCounters> countersOf(pid_t pid) {
  const std::filesystem::path folder = "/proc/" + std::to_string(pid);
  const std::string stat = wholeFile(folder / "stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  ProcessCounters c;
  c.name = wholeFile(folder / "comm");
  if (!c.name.empty() && c.name.back() == '\n') c.name.pop_back();
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  std::uint64_t ticks = 0;
  for (int i = 3; i <= 17 && fields >> field; ++i)
    if (i >= 14) ticks += std::stoull(field);
  c.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  const std::string io = wholeFile(folder / "io");
  c.writeBytes = numberAfter(io, "\nwrite_bytes:");
  const std::string status = wholeFile(folder / "status");
  c.rssAnonBytes = (numberAfter(status, "RssAnon:") + numberAfter(status, "VmSwap:")) * 1024;
  const std::string rollup = wholeFile(folder / "smaps_rollup");
  c.pssAnonBytes = (numberAfter(rollup, "Pss_Anon:") + numberAfter(rollup, "SwapPss:")) * 1024;
  return c;
}

// ---- a veth pair's counters -----------------------------------------------------

struct LinkCounters {
  std::uint64_t txBytes = 0, txPackets = 0, rxBytes = 0, rxPackets = 0;

  static LinkCounters of(const std::string& link) {
    const std::filesystem::path folder = "/sys/class/net/" + link + "/statistics";
    auto read = [&](const char* name) { return std::strtoull(wholeFile(folder / name).c_str(), nullptr, 10); };
    return {read("tx_bytes"), read("tx_packets"), read("rx_bytes"), read("rx_packets")};
  }
};

}  // namespace ombrelith::kernel_agreement_tests
