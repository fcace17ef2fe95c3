#pragma once

// What the readers of the system log have in common: running the log tool
// ("log show --style ndjson" over a window with a predicate) within a time
// limit, the text of the window's dates, and the framing of its output, one
// JSON object per line. The tool does not exist on every system; where it is
// missing a run fails to start, says so in the log, and answers nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::privateapis {

inline constexpr std::string_view logToolPath = "/usr/bin/log";

// Runs the tool with standard input and error on the null device and returns
// its whole standard output when it exited with status 0. Nothing when it
// cannot be started, its output has not ended within `timeoutSeconds` (the
// partial output is dropped), it exits otherwise, or it prints more than
// 64 MiB. Blocks the calling thread: never call it on the interface thread.
std::optional<std::string> runLog(const std::string& path, const std::vector<std::string>& arguments,
                                  double timeoutSeconds);

// "show", "--style", "ndjson", "--start", <start>, "--end", <end>,
// "--predicate", <predicate>: the command line every reader builds.
std::vector<std::string> logShowArguments(core::Date start, core::Date end, std::string_view predicate,
                                          const core::LocalCalendar& calendar = core::LocalCalendar::current());

// "2026-03-14 09:26:53+0100" in the calendar's zone; fractions of a second
// are dropped.
std::string logDateText(core::Date date, const core::LocalCalendar& calendar = core::LocalCalendar::current());

// "2026-03-14 09:26:53.123456+0100", the tool's "timestamp" field, exactly
// that form; anything else is absent.
std::optional<core::Date> parseLogTimestamp(std::string_view text);

// The fields the readers use of one line of output, each absent when the line
// lacks it as text (or, for the timestamp, when it does not parse).
struct LogLine {
  std::optional<core::Date> timestamp;
  std::optional<std::string> eventMessage;
  std::optional<std::string> formatString;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

// The output split at every newline byte, empty pieces dropped, each piece
// parsed on its own; pieces that are not a JSON object are skipped.
std::vector<LogLine> logLines(std::string_view output);

}  // namespace ombrelith::privateapis
