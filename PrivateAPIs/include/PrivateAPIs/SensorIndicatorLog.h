#pragma once

// How the set of apps using the camera, a microphone, screen capture or the
// location changed over a window, as the system log records it. The
// indicator logic logs the complete new set, as a JSON list of attribution
// codes ("mic:us.zoom.xos"), each time the set changes.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Privacy/SensorChanges.h"
#include "PrivateAPIs/LogQuery.h"

namespace ombrelith::privateapis {

struct SensorIndicatorLog {
  SensorIndicatorLog() = delete;

  // What precedes the list of codes in a change's message.
  static constexpr std::string_view marker = "Active activity attributions changed to ";
  // Selects the indicator logic's change lines.
  static const std::string& predicate();
  static constexpr double timeoutSeconds = 20;

  // The changes between the two dates, earliest first. Nothing when the log
  // tool cannot be run (it does not exist on every system), fails or runs
  // past its limit. Blocks for the tool's run: never call it on the
  // interface thread.
  static std::optional<std::vector<core::SensorChange>> changes(core::Date from, core::Date to,
                                                                const std::string& tool = std::string(logToolPath));

  // The tool's ndjson output to changes, sorted by time (equal times keep
  // the log's order). Lines without a text message or parsable time, or
  // without a list of codes, are skipped.
  static std::vector<core::SensorChange> parse(std::string_view output);

  // The uses named after the first marker in a message: a JSON list of texts
  // and nothing after it, else nothing. Codes that do not parse, and uses
  // without an app, are left out.
  static std::optional<std::set<core::SensorUse>> activeUses(std::string_view message);
};

}  // namespace ombrelith::privateapis
