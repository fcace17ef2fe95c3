#pragma once

// Tells a test about every fsync its program makes while a watch is alive,
// so it can see that what must reach the disk before a rename (or after it)
// was synced, and when. The program's own fsync stands in front of the C
// library's and makes the same system call: include this header from exactly
// one test file of a test program.

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ombrelith::testing {

class SyncWatch {
 public:
  // What was synced: its device and inode, so a file renamed since is
  // still recognised, and whatever the test noted at that moment.
  struct Sync {
    dev_t device = 0;
    ino_t inode = 0;
    bool noted = false;
  };

  // `note` runs at each sync, before it happens; its answer is kept.
  explicit SyncWatch(std::function<bool()> note = [] { return false; }) {
    std::lock_guard hold(mutex());
    note_ = std::move(note);
    current() = this;
  }
  ~SyncWatch() {
    std::lock_guard hold(mutex());
    current() = nullptr;
  }
  SyncWatch(const SyncWatch&) = delete;
  SyncWatch& operator=(const SyncWatch&) = delete;

  // The syncs of one file or folder, in order.
  std::vector<Sync> of(const std::filesystem::path& path) const {
    struct stat status {};
    std::vector<Sync> out;
    if (::stat(path.c_str(), &status) != 0) return out;
    std::lock_guard hold(mutex());
    for (const auto& sync : syncs_)
      if (sync.device == status.st_dev && sync.inode == status.st_ino) out.push_back(sync);
    return out;
  }

  static void seen(int fd) {
    std::lock_guard hold(mutex());
    if (!current()) return;
    struct stat status {};
    if (::fstat(fd, &status) != 0) return;
    current()->syncs_.push_back({status.st_dev, status.st_ino, current()->note_()});
  }

 private:
  static std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
  }
  static SyncWatch*& current() {
    static SyncWatch* watch = nullptr;
    return watch;
  }

  std::function<bool()> note_;
  std::vector<Sync> syncs_;
};

}  // namespace ombrelith::testing

extern "C" int fsync(int fd) {
  ombrelith::testing::SyncWatch::seen(fd);
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
