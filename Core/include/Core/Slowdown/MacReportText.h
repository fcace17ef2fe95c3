#pragma once

// What a person reads of the system's own reports: one sentence per report
// naming who it was about, and the checkup findings that the reports and the
// hang trend give.

#include <optional>
#include <string>
#include <vector>

#include "Core/Rules/CheckupInputs.h"
#include "Core/Rules/CheckupItem.h"
#include "Core/Slowdown/MacReport.h"

namespace ombrelith::core {

struct MacReportText {
  MacReportText() = delete;

  // Who the report is about: "process, in Owner" when the owner (the display
  // name of the app behind the report's bundle id) differs from the process;
  // otherwise the process, or the owner without one, followed by what the
  // process does when that is known. An empty owner counts as none.
  static std::string who(const MacReport& report, const std::optional<std::string>& owner);

  // One sentence for the report: what was written, used or closed, by whom,
  // with the repeat count of a folded CPU or wake-up record.
  static std::string describe(const MacReport& report, const std::optional<std::string>& owner);

  // From the flagged reports (collapsed, notable ones only) and the worse
  // hangs: at most "restarts", "diskWrites", "memoryKills" and "hangs", in
  // that order.
  static std::vector<CheckupItem> checkupItems(const CheckupInputs& inputs);
};

}  // namespace ombrelith::core
