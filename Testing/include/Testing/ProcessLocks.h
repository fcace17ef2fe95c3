#pragma once

// The POSIX locks a process holds on a file, as the kernel lists them in
// /proc/locks. Reading the list opens nothing of the file itself, so it can
// tell whether something in the process dropped them.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ombrelith::testing {

inline int posixLocksHeld(pid_t pid, const std::filesystem::path& file) {
  struct stat status {};
  if (::stat(file.c_str(), &status) != 0) return 0;
  std::ifstream table("/proc/locks");
  int held = 0;
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, owner, where;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;  // one waiting for a lock
    fields >> advisory >> mode >> owner >> where;
    if (kind != "POSIX" || owner != std::to_string(pid)) continue;
    // "08:01:1234567": the device's hexadecimal major and minor numbers,
    // then the inode; another file system's file may share the inode.
    char device[32];
    std::snprintf(device, sizeof device, "%02x:%02x:", major(status.st_dev), minor(status.st_dev));
    if (where == device + std::to_string(status.st_ino)) ++held;
  }
  return held;
}

}  // namespace ombrelith::testing
