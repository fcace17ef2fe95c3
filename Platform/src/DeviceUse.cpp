#include "Platform/DeviceUse.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <array>

#include "Core/Foundation/Files.h"
#include "Platform/AppScopes.h"
#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// Whether `path` is one of the numbered nodes `prefix`<N>. A node removed
// while held reads "/dev/video0 (deleted)" and is no node any more.
bool namesNumberedNode(std::string_view path, std::string_view prefix) {
  return path.starts_with(prefix) && parseNumber<unsigned>(path.substr(prefix.size())).has_value();
}

// Whether the process has a descriptor open on such a node; false when its
// descriptors cannot be read. The walk stays on descriptors and one buffer,
// without building paths.
bool processHoldsDevice(int procFd, unsigned pid, std::string_view prefix) {
  char fdPath[32];
  std::snprintf(fdPath, sizeof fdPath, "%u/fd", pid);
  const int fdFolder = ::openat(procFd, fdPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdFolder < 0) return false;
  DIR* descriptors = ::fdopendir(fdFolder);
  if (!descriptors) {
    ::close(fdFolder);
    return false;
  }
  bool holds = false;
  std::array<char, 256> target{};
  while (const dirent* descriptor = ::readdir(descriptors)) {
    if (descriptor->d_name[0] == '.') continue;
    const auto length = ::readlinkat(fdFolder, descriptor->d_name, target.data(), target.size());
    if (length <= 0) continue;
    if (namesNumberedNode(std::string_view(target.data(), static_cast<std::size_t>(length)), prefix)) {
      holds = true;
      break;
    }
  }
  ::closedir(descriptors);  // closes fdFolder too
  return holds;
}

}  // namespace

bool anyProcessHoldsDevice(std::string_view prefix, const SystemRoots& roots) {
  DIR* processes = ::opendir(roots.proc.c_str());
  if (!processes) return false;
  bool held = false;
  while (const dirent* process = ::readdir(processes)) {
    const auto pid = parseNumber<unsigned>(process->d_name);
    if (pid && processHoldsDevice(::dirfd(processes), *pid, prefix)) {
      held = true;
      break;
    }
  }
  ::closedir(processes);
  return held;
}

std::vector<pid_t> processesHoldingDevice(std::string_view prefix, const SystemRoots& roots) {
  std::vector<pid_t> holders;
  DIR* processes = ::opendir(roots.proc.c_str());
  if (!processes) return holders;
  const int procFd = ::dirfd(processes);
  while (const dirent* process = ::readdir(processes)) {
    const auto pid = parseNumber<unsigned>(process->d_name);
    if (pid && processHoldsDevice(procFd, *pid, prefix)) holders.push_back(static_cast<pid_t>(*pid));
  }
  ::closedir(processes);
  return holders;
}

DeviceHolderWatch::DeviceHolderWatch(std::string prefix, SystemRoots roots,
                                     std::chrono::steady_clock::duration fullPassEvery, Clock clock)
    : prefix_(std::move(prefix)), roots_(std::move(roots)), fullPassEvery_(fullPassEvery), clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return std::chrono::steady_clock::now(); };
  const auto slash = prefix_.rfind('/');
  if (slash != std::string::npos) {
    folder_ = slash == 0 ? "/" : prefix_.substr(0, slash);
    namePrefix_ = prefix_.substr(slash + 1);
  }
  // The descriptors name nodes as seen from the root above the process
  // table (the machine's "/" for "/proc"): only a folder inside that root
  // is the one they can name, so that only its emptiness tells that none
  // is held.
  const auto root = roots_.proc.lexically_normal().parent_path();
  const auto relative = std::filesystem::path(folder_).lexically_normal().lexically_relative(root);
  nodesInProcessView_ = !folder_.empty() && !relative.empty() && *relative.begin() != "..";
}

DeviceHolderWatch::~DeviceHolderWatch() {
  if (notices_ >= 0) ::close(notices_);
}

bool DeviceHolderWatch::lastWasFullPass() const {
  std::lock_guard lock(mutex_);
  return lastWasFull_;
}

// Watches the folder for nodes coming and going, and each node there for
// opens and closes. False when the folder cannot be watched.
bool DeviceHolderWatch::watchNodes() {
  if (folder_.empty() || namePrefix_.empty()) return false;
  if (notices_ < 0) {
    notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notices_ < 0) return false;
  }
  if (folderWatch_ < 0) {
    // Entries only: opens of the folder's other files (/dev/null...) are
    // not wanted, and a node's own watch reports its opens.
    folderWatch_ = ::inotify_add_watch(notices_, folder_.c_str(),
                                       IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                           IN_MOVE_SELF | IN_ONLYDIR);
    if (folderWatch_ < 0) return false;
    // The folder's watch came first: a node made from now on is noticed,
    // so none falls between the listing and its own watch.
    DIR* folder = ::opendir(folder_.c_str());
    if (!folder) {
      ::inotify_rm_watch(notices_, folderWatch_);
      folderWatch_ = -1;
      return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
      const std::string_view name(entry->d_name);
      if (!namesNumberedNode(name, namePrefix_)) continue;
      nodes_.emplace(name);
      const std::string node = folder_ + "/" + entry->d_name;
      const int watch = ::inotify_add_watch(notices_, node.c_str(), IN_OPEN | IN_CLOSE);
      if (watch >= 0) nodeWatches_.insert(watch);
    }
    ::closedir(folder);
  }
  return true;
}

// Reads the notices that came since the last call; true when one of them
// says that the open files on the nodes may have changed.
bool DeviceHolderWatch::takeNotices() {
  bool changed = false;
  alignas(inotify_event) char buffer[16 << 10];
  for (;;) {
    const ssize_t got = ::read(notices_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        changed = true;  // notices were lost
      } else if (event->wd == folderWatch_) {
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
          // The folder itself went: watch it afresh at the next full pass.
          ::inotify_rm_watch(notices_, folderWatch_);
          folderWatch_ = -1;
          nodes_.clear();
          changed = true;
        } else if (event->len > 0 && namesNumberedNode(event->name, namePrefix_)) {
          changed = true;
          if (event->mask & (IN_DELETE | IN_MOVED_FROM)) nodes_.erase(event->name);
          if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
            nodes_.emplace(event->name);
            const std::string node = folder_ + "/" + event->name;
            const int watch = ::inotify_add_watch(notices_, node.c_str(), IN_OPEN | IN_CLOSE);
            if (watch >= 0) nodeWatches_.insert(watch);
          }
        }
      } else if (nodeWatches_.contains(event->wd)) {
        changed = true;
        if (event->mask & IN_IGNORED) nodeWatches_.erase(event->wd);
      }
    }
  }
  return changed;
}

std::vector<pid_t> DeviceHolderWatch::holders() {
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  // The notices are taken before the read, so an open during the read
  // waits in the queue and makes the next check a full pass.
  const bool watched = watchNodes();
  if (watched && takeNotices()) changed_ = true;
  // With the folder watched and no numbered node in it, no descriptor can
  // name one (a node removed while held reads "(deleted)"), so there is
  // nothing to read: a machine without a camera reads no descriptors at
  // all. A node that comes is noticed and makes the next check a full pass.
  if (watched && nodesInProcessView_ && folderWatch_ >= 0 && nodes_.empty()) {
    lastWasFull_ = false;
    seen_.clear();
    holders_.clear();
    return {};
  }
  const bool full = !watched || changed_ || !lastFullPass_ || now - *lastFullPass_ >= fullPassEvery_;
  if (full) {
    changed_ = false;
    lastFullPass_ = now;
  }
  lastWasFull_ = full;

  std::vector<pid_t> found;
  std::unordered_map<pid_t, ino_t> seen;
  std::unordered_set<pid_t> holding;
  DIR* processes = ::opendir(roots_.proc.c_str());
  if (!processes) {
    seen_.clear();
    holders_.clear();
    return found;
  }
  seen.reserve(seen_.size() + 16);
  const int procFd = ::dirfd(processes);
  while (const dirent* process = ::readdir(processes)) {
    const auto number = parseNumber<unsigned>(process->d_name);
    if (!number) continue;
    const auto pid = static_cast<pid_t>(*number);
    seen.emplace(pid, process->d_ino);
    const auto before = seen_.find(pid);
    const bool known = before != seen_.end() && before->second == process->d_ino;
    if (!full && known && !holders_.contains(pid)) continue;
    if (processHoldsDevice(procFd, *number, prefix_)) {
      found.push_back(pid);
      holding.insert(pid);
    }
  }
  ::closedir(processes);
  seen_ = std::move(seen);
  holders_ = std::move(holding);
  return found;
}

std::optional<std::string> processAppIdentity(pid_t pid, const SystemRoots& roots) {
  const auto folder = roots.proc / std::to_string(pid);
  if (const auto cgroup = core::readFile(folder / "cgroup", 16 << 10))
    if (const auto path = unifiedCgroupPath(*cgroup))
      if (auto desktopID = desktopIDOfCgroup(*path)) return desktopID;
  auto name = readTrimmedText(folder / "comm");
  if (!name || name->empty()) return std::nullopt;
  return "other:" + *name;
}

bool anyCaptureStreamRunning(const SystemRoots& roots) {
  for (const auto& [card, cardFolder] : numberedEntries(roots.proc / "asound", "card")) {
    for (const auto& stream : entriesOf(cardFolder)) {
      const auto name = stream.filename().native();
      // "pcm0c" is a capture device, "pcm0p" a playback one.
      if (!name.starts_with("pcm") || !name.ends_with("c")) continue;
      for (const auto& [number, substream] : numberedEntries(stream, "sub")) {
        auto status = readTrimmedText(substream / "status");
        if (status && status->starts_with("state: RUNNING")) return true;
      }
    }
  }
  return false;
}

}  // namespace ombrelith::platform
