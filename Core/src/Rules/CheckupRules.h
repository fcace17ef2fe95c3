#pragma once

// The checkup's rules, one function per step, each over the whole inputs.
// Checkup::items runs them in order; they live in the files of their group.

#include <string>
#include <vector>

#include "Core/Rules/CheckupInputs.h"
#include "Core/Rules/CheckupItem.h"

namespace ombrelith::core {
class LocalCalendar;
}

namespace ombrelith::core::checkuprules {

using Items = std::vector<CheckupItem>;

inline CheckupItem finding(std::string id, CheckupItem::Area area, CheckupItem::Severity severity, std::string title,
                           std::string detail) {
  return CheckupItem{std::move(id), area, severity, std::move(title), std::move(detail)};
}

// System health (steps 1 to 12).
Items notificationFindings(const CheckupInputs& in);
Items securityFindings(const CheckupInputs& in);
Items diskFindings(const CheckupInputs& in);
Items driveFindings(const CheckupInputs& in);
Items batteryFindings(const CheckupInputs& in);
Items sleepFindings(const CheckupInputs& in);
Items crashFindings(const CheckupInputs& in);
Items memoryFindings(const CheckupInputs& in);
Items heatFindings(const CheckupInputs& in);
Items startupFindings(const CheckupInputs& in);
Items slowStartupFindings(const CheckupInputs& in);
Items accessoryFindings(const CheckupInputs& in);

// Clean-up, software and trends (steps 13 to 21 and 26).
Items projectFindings(const CheckupInputs& in);
Items storageFindings(const CheckupInputs& in, const LocalCalendar& calendar);
Items updateFindings(const CheckupInputs& in);
Items softwareFindings(const CheckupInputs& in);
Items loginFindings(const CheckupInputs& in);
Items unusedAppFindings(const CheckupInputs& in);
Items unusualFindings(const CheckupInputs& in);
Items afterUpdateFindings(const CheckupInputs& in);
Items buildFindings(const CheckupInputs& in);
Items trendFindings(const CheckupInputs& in);

}  // namespace ombrelith::core::checkuprules
