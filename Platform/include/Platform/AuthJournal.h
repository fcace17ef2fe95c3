#pragma once

// The journal's authentication entries (facilities auth and authpriv, where
// PAM, the display manager, the screen lockers and sudo write), as
// journalctl exports them in JSON, one entry a line. Only a member of the
// systemd-journal or adm group, or an administrator, may read the system's
// entries; anyone else sees only their own, which hold none of these.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrelith::platform {

// Whether the running user may read the system's journal: uid 0, or the
// group systemd-journal or adm among the process's groups.
bool mayReadSystemJournal();

// The program and the fixed arguments that export the entries between two
// moments (whole seconds since 1970). Nothing in them comes from outside
// input: the facilities are fixed and the moments are numbers.
struct JournalCommand {
  std::string path;
  std::vector<std::string> arguments;
};
JournalCommand authJournalCommand(std::int64_t fromSeconds, std::int64_t toSeconds);

// Runs a command as the child-process layer does (argument vector, no
// shell); its output, or nothing when it could not start, ran past its limit,
// printed more than the bound, or failed.
using JournalRun = std::function<std::optional<std::string>(const JournalCommand&)>;

// The export's whole text, at most `outputLimit` bytes, within `timeout`.
inline constexpr std::size_t authJournalOutputLimit = std::size_t{16} << 20;
std::optional<std::string> runJournalCommand(const JournalCommand& command,
                                             std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace ombrelith::platform
