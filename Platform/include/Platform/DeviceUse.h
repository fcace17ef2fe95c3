#pragma once

// Whether a camera or a microphone is in use, from what the kernel shows:
// a process holding a video device node open (/proc/<pid>/fd links to
// /dev/video*), and a sound card's capture stream running
// (/proc/asound/card*/pcm*c/sub*/status). A process of another user hides
// its descriptors unless this one is root; a sound server that keeps a
// capture stream open but idle shows it as not running.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// Whether any process this one may look into has a descriptor open on one
// of the numbered device nodes `prefix`<N> ("/dev/video0", "/dev/video12").
bool anyProcessHoldsDevice(std::string_view prefix, const SystemRoots& roots = {});

// The processes this one may look into that hold such a device node open,
// each once, in the order /proc lists them.
std::vector<pid_t> processesHoldingDevice(std::string_view prefix, const SystemRoots& roots = {});

// The app a process belongs to, as the sensor history names apps: the
// desktop id of its app scope, else "other:" and its name (comm); none when
// the process is gone.
std::optional<std::string> processAppIdentity(pid_t pid, const SystemRoots& roots = {});

// Whether any capture substream of any sound card is in the RUNNING state.
bool anyCaptureStreamRunning(const SystemRoots& roots = {});

}  // namespace ombrelith::platform
