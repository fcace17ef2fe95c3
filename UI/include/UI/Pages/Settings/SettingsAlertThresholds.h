#pragma once

// The threshold picker of each alert rule in the Alerts pane: its label, the
// fixed choices in the unit the alert engine compares (never converted), and
// the text of each choice. Four rules have no adjustable figure.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Rules/AlertRule.h"

namespace ombrelith::ui {

struct ThresholdPicker {
  enum class Form { percent, memory, bytes, rate, weeksAndDays, wholeNumber, minutes, hours, times };
  std::string label;
  std::vector<double> choices;  // ascending
  Form form = Form::wholeNumber;

  // The text of one choice in the locale (empty: the current one).
  std::string choiceLabel(double value, std::string_view locale = {}) const;
};

// None for notSleeping, connectionLost, newStartupItem and vulnerableSoftware.
std::optional<ThresholdPicker> thresholdPicker(core::AlertRule rule);

// The position of a stored value among a picker's choices when it equals one
// exactly; -1 leaves the picker without a selection (nothing is snapped).
int pickerIndex(std::span<const double> choices, double stored);
int pickerIndex(std::span<const std::int64_t> choices, std::int64_t stored);

// "Full within" choices: days as weeks and days, zero units left out
// ("1 week", "4 weeks, 2 days").
std::string weeksAndDays(std::int64_t days, std::string_view locale = {});

}  // namespace ombrelith::ui
