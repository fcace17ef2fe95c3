#pragma once

// A fixture /proc for tests of process readers: each process gets the stat,
// status and cmdline files the kernel would show and, when given, its exe
// and cwd links, its fd links with their fdinfo, and its network tables.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemRoots.h"
#include "Testing/TestFolder.h"

namespace ombrelith::testing {

struct FakeDescriptor {
  int fd = 0;
  std::string target;        // "/path", "socket:[123]", "pipe:[9]"
  unsigned flags = 0100000;  // octal as fdinfo shows it (O_LARGEFILE, read only)
};

struct FakeProcess {
  int pid = 0;
  std::string comm;  // as stat shows it (at most 15 bytes on a real kernel)
  char state = 'S';
  int parentPID = 1;
  int processGroup = 0;  // 0: the pid itself
  unsigned uid = 1000;
  std::uint64_t startTicks = 1000;
  std::uint64_t userTicks = 0;
  std::uint64_t systemTicks = 0;
  int threads = 1;
  std::uint64_t rssAnonKB = 0;
  std::uint64_t swapKB = 0;
  std::vector<std::string> arguments;
  std::optional<std::string> exe;  // the link's target
  std::optional<std::string> cwd;
  std::optional<std::vector<FakeDescriptor>> descriptors;  // absent: no fd folder
  std::string tcp, tcp6, udp, udp6, unixTable;             // the rows under the header, if any
};

// A process with only what most tests set.
inline FakeProcess fakeProcess(int pid, std::string comm, int parent, std::vector<std::string> arguments = {}) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  process.arguments = std::move(arguments);
  return process;
}

class FakeProcessTree {
 public:
  FakeProcessTree() { folder_.write("proc/stat", "cpu  1 2 3 4\nbtime 1700000000\n"); }

  platform::SystemRoots roots() const { return platform::SystemRoots::under(folder_.path()); }
  const TestFolder& folder() const { return folder_; }

  void add(const FakeProcess& process) {
    namespace fs = std::filesystem;
    const std::string base = "proc/" + std::to_string(process.pid) + "/";
    const int group = process.processGroup == 0 ? process.pid : process.processGroup;
    folder_.write(base + "stat", std::to_string(process.pid) + " (" + process.comm + ") " + process.state + " " +
                                     std::to_string(process.parentPID) + " " + std::to_string(group) + " " +
                                     std::to_string(group) + " 0 -1 4194304 100 0 0 0 " +
                                     std::to_string(process.userTicks) + " " + std::to_string(process.systemTicks) +
                                     " 0 0 20 0 " + std::to_string(process.threads) + " 0 " +
                                     std::to_string(process.startTicks) + " 1000000 100 18446744073709551615\n");
    const std::string uid = std::to_string(process.uid);
    folder_.write(base + "status",
                  "Name:\t" + process.comm + "\nState:\t" + process.state + "\nPid:\t" + std::to_string(process.pid) +
                      "\nPPid:\t" + std::to_string(process.parentPID) + "\nUid:\t" + uid + "\t" + uid + "\t" + uid +
                      "\t" + uid + "\nRssAnon:\t" + std::to_string(process.rssAnonKB) + " kB\nVmSwap:\t" +
                      std::to_string(process.swapKB) + " kB\nThreads:\t" + std::to_string(process.threads) + "\n");
    std::string line;
    for (const auto& argument : process.arguments) line += argument + '\0';
    folder_.write(base + "cmdline", line);
    const fs::path folder = folder_.path() / base;
    if (process.exe) fs::create_symlink(*process.exe, folder / "exe");
    if (process.cwd) fs::create_symlink(*process.cwd, folder / "cwd");
    if (process.descriptors) {
      fs::create_directories(folder / "fd");
      fs::create_directories(folder / "fdinfo");
      for (const auto& descriptor : *process.descriptors) {
        const std::string number = std::to_string(descriptor.fd);
        fs::create_symlink(descriptor.target, folder / "fd" / number);
        char flags[32];
        std::snprintf(flags, sizeof flags, "%07o", descriptor.flags);
        folder_.write(base + "fdinfo/" + number, "pos:\t0\nflags:\t" + std::string(flags) + "\nmnt_id:\t23\n");
      }
    }
    const std::string inetHeader =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    folder_.write(base + "net/tcp", inetHeader + process.tcp);
    folder_.write(base + "net/tcp6", inetHeader + process.tcp6);
    folder_.write(base + "net/udp", inetHeader + process.udp);
    folder_.write(base + "net/udp6", inetHeader + process.udp6);
    folder_.write(base + "net/unix", "Num       RefCount Protocol Flags    Type St Inode Path\n" + process.unixTable);
  }

  void remove(int pid) { std::filesystem::remove_all(folder_.path() / "proc" / std::to_string(pid)); }

  // One row of a /proc/net/tcp-shaped table.
  static std::string inetRow(const std::string& local, const std::string& remote, const std::string& state,
                             std::uint64_t inode) {
    return "   0: " + local + " " + remote + " " + state + " 00000000:00000000 00:00000000 00000000  1000        0 " +
           std::to_string(inode) + " 1 0000000000000000 100 0 0 10 0\n";
  }

 private:
  TestFolder folder_;
};

}  // namespace ombrelith::testing
