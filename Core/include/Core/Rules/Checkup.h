#pragma once

// The checkup: every rule over the gathered inputs, in a fixed order, with
// the findings that need attention first. The rules read only their inputs;
// texts are in the current locale, dates in the calendar's zone.

#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Rules/CheckupInputs.h"
#include "Core/Rules/CheckupItem.h"

namespace ombrelith::core {

class LocalCalendar;

struct Checkup {
  Checkup() = delete;

  // Runs all 26 rules in order and sorts the findings by severity, keeping
  // the rule order (and each rule's own order) among equal severities.
  static std::vector<CheckupItem> items(const CheckupInputs& inputs, const LocalCalendar& calendar);

  // How long after the machine started nothing was recorded: the gap from
  // boot to launch, when the app does not open at login and the gap is over
  // ten minutes.
  static std::optional<double> missedAfterRestart(Date bootedAt, Date launchedAt, bool opensAtLogin);

  // The rules kept with the records they read.
  // A recent sleep that used much battery.
  static std::vector<CheckupItem> heavySleepItems(const CheckupInputs& inputs);
  // Automatic backups that stopped finishing.
  static std::vector<CheckupItem> timeMachineItems(const CheckupInputs& inputs, const LocalCalendar& calendar);
  // Apps that open slower lately.
  static std::vector<CheckupItem> slowerLaunches(const CheckupInputs& inputs);
};

}  // namespace ombrelith::core
