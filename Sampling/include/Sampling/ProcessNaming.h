#pragma once

// The name and executable path a process is shown with, from what the kernel
// keeps of it: its command name (as its stat line shows it), the target of
// its exe link and its first argument. One rule for every reader of
// processes, the app's /proc sampler and the helper's task reader alike, so
// that one process is named the same whichever of them read it:
// - the path is the exe link's target (without the kernel's " (deleted)"),
//   or, where the link cannot be read, an absolute first argument; absent
//   when neither is an absolute path in UTF-8;
// - the name is the command name, repaired as UTF-8; one the kernel may
//   have cut (15 bytes or more) is rebuilt from the first of the
//   executable's and the first argument's file names that extends it.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrelith::platform {
class ProcessFolder;
}

namespace ombrelith::sampling {

struct ProcessNaming {
  std::optional<std::string> executablePath;
  std::string name;
  friend bool operator==(const ProcessNaming&, const ProcessNaming&) = default;
};

// `exeLink` is the link's target as read, absent when it could not be read;
// `firstArgument` gives the first argument (empty when there is none) and
// is called at most once, only when the rule needs it.
ProcessNaming nameProcess(std::string_view comm, std::optional<std::string_view> exeLink,
                          const std::function<std::string_view()>& firstArgument);

// The same with the link and the arguments read from the process's folder;
// `scratch` holds the arguments while they are looked at.
ProcessNaming nameProcess(const platform::ProcessFolder& folder, pid_t pid, std::string_view comm,
                          std::string& scratch);

}  // namespace ombrelith::sampling
