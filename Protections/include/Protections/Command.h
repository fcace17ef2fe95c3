#pragma once

// Runs one system tool and gives back everything it printed. The one way the
// security readers run a tool: standard output and standard error together in
// one pipe, standard input from /dev/null, the app's environment, no shell.
// The tool runs in a process group of its own; past the limit the group gets
// SIGTERM and, a short grace later, SIGKILL, and the tool is always reaped.

#include <optional>
#include <string>
#include <vector>

namespace ombrelith::protections {

namespace Command {

// How long a stopped tool gets between SIGTERM and SIGKILL.
inline constexpr double stopGraceSeconds = 1;

// The tool's whole text, decoded as UTF-8. Nothing when the tool could not be
// started, ran past `timeout` seconds, left a process of its own holding the
// output when it exited (its text may lack that part), printed more than a
// run may hold, or printed bytes that are not UTF-8. The exit status is not
// looked at: a tool's error message is text like any other. Blocks the
// calling thread for at most the limit plus the grace.
std::optional<std::string> run(const std::string& path, const std::vector<std::string>& arguments, double timeout);

}  // namespace Command

}  // namespace ombrelith::protections
