#pragma once

// Whether a camera or a microphone is in use, from what the kernel shows:
// a process holding a video device node open (/proc/<pid>/fd links to
// /dev/video*), and a sound card's capture stream running
// (/proc/asound/card*/pcm*c/sub*/status). A process of another user hides
// its descriptors unless this one is root; a sound server that keeps a
// capture stream open but idle shows it as not running.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// Whether any process this one may look into has a descriptor open on one
// of the numbered device nodes `prefix`<N> ("/dev/video0", "/dev/video12").
bool anyProcessHoldsDevice(std::string_view prefix, const SystemRoots& roots = {});

// The processes this one may look into that hold such a device node open,
// each once, in the order /proc lists them.
std::vector<pid_t> processesHoldingDevice(std::string_view prefix, const SystemRoots& roots = {});

// The same answer as processesHoldingDevice, asked again and again (the
// sensor check, every 10 seconds), without reading every descriptor of
// every process each time. The kernel notes each open and each last close
// of a device node (inotify): while none came, the open files on the nodes
// are the ones of the last pass, and only two kinds of process can have
// come to hold one since: a process new since then (a child inherits its
// parent's descriptors) and a holder of the last pass (which may have
// closed its copy, or ended). Only these are read again. Handing an open
// descriptor to another process over a socket opens and closes nothing, so
// a full pass still runs every `fullPassEvery`; and every check is a full
// pass where the nodes' folder cannot be watched. While the watched folder
// holds no node at all (no camera), no descriptor can name one and no
// process is read (where the folder lies in the view the process table's
// links are read in: "/dev" for "/proc").
class DeviceHolderWatch {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds defaultFullPassEvery{60};

  // `prefix` is the nodes' path as descriptor links show it
  // ("/dev/video"); its folder is the one watched.
  explicit DeviceHolderWatch(std::string prefix, SystemRoots roots = {},
                             std::chrono::steady_clock::duration fullPassEvery = defaultFullPassEvery,
                             Clock clock = {});
  ~DeviceHolderWatch();
  DeviceHolderWatch(const DeviceHolderWatch&) = delete;
  DeviceHolderWatch& operator=(const DeviceHolderWatch&) = delete;

  // The processes holding a node now, each once, in the order /proc lists them.
  std::vector<pid_t> holders();
  // Whether the last call read every process.
  bool lastWasFullPass() const;

 private:
  bool watchNodes();
  bool takeNotices();

  std::string prefix_;
  std::string folder_;
  std::string namePrefix_;
  SystemRoots roots_;
  std::chrono::steady_clock::duration fullPassEvery_;
  Clock clock_;
  mutable std::mutex mutex_;
  int notices_ = -1;
  int folderWatch_ = -1;
  std::unordered_set<int> nodeWatches_;
  // The numbered nodes in the folder now, by name.
  std::unordered_set<std::string> nodes_;
  // Whether the folder lies in the view the process table's links name
  // paths in; only then does an empty folder mean that nothing is held.
  bool nodesInProcessView_ = false;
  bool changed_ = true;
  std::optional<std::chrono::steady_clock::time_point> lastFullPass_;
  bool lastWasFull_ = false;
  // Every process of the last pass, by pid, with its /proc entry's inode
  // number: a pid used again by a new process comes with a new entry.
  std::unordered_map<pid_t, ino_t> seen_;
  std::unordered_set<pid_t> holders_;
};

// The app a process belongs to, as the sensor history names apps: the
// desktop id of its app scope, else "other:" and its name (comm); none when
// the process is gone.
std::optional<std::string> processAppIdentity(pid_t pid, const SystemRoots& roots = {});

// Whether any capture substream of any sound card is in the RUNNING state.
bool anyCaptureStreamRunning(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
