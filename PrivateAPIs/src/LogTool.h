#pragma once

// Running the system's log tool for one of the log readers. On a system
// without the tool the readers answer nothing, and that is said once per
// tool path rather than on every read.

#include <optional>
#include <string>
#include <vector>

namespace ombrelith::privateapis::detail {

// runLog of the tool at `path`, or nothing without starting it when no
// executable is there (logged the first time for that path).
std::optional<std::string> runLogTool(const std::string& path, const std::vector<std::string>& arguments,
                                      double timeoutSeconds);

}  // namespace ombrelith::privateapis::detail
