#pragma once

// The checkup findings that the system's own reports and the hang trend give.

#include <vector>

#include "Core/Rules/CheckupInputs.h"
#include "Core/Rules/CheckupItem.h"

namespace ombrelith::core {

struct MacReportText {
  MacReportText() = delete;

  // From the flagged reports (collapsed, notable ones only) and the worse
  // hangs: at most "restarts", "diskWrites", "memoryKills" and "hangs", in
  // that order.
  static std::vector<CheckupItem> checkupItems(const CheckupInputs& inputs);
};

}  // namespace ombrelith::core
