#pragma once

// What each control of the Alerts pane reads and writes, without a view: a
// rule field edit stores the rule's whole entry (the other fields at their
// current or default values), restoring defaults resets only the rules, the
// weekly summary's day is written only when it changes, and quiet hours
// start at 22:00 to 07:00 each time they are turned on.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Reports/WeeklyReport.h"
#include "Core/Rules/AlertSettings.h"

namespace ombrelith::core {
class LocalCalendar;
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui::AlertPaneEdits {

inline constexpr std::array<std::int64_t, 5> cooldownMinutes{15, 30, 60, 120, 240};
inline constexpr std::int64_t quietStartDefault = 1320;  // 22:00
inline constexpr std::int64_t quietEndDefault = 420;     // 07:00

core::AlertSettings withEnabled(const core::AlertSettings& settings, core::AlertRule rule, bool on);
core::AlertSettings withThreshold(const core::AlertSettings& settings, core::AlertRule rule, double threshold);
core::AlertSettings withWindowMinutes(const core::AlertSettings& settings, core::AlertRule rule, std::int64_t minutes);
// The rules of the defaults; repeat interval, muted keys, quiet hours and the
// frontmost exemption kept.
core::AlertSettings restoringDefaultRules(const core::AlertSettings& settings);
core::AlertSettings withCooldownMinutes(const core::AlertSettings& settings, std::int64_t minutes);
core::AlertSettings withQuietHours(const core::AlertSettings& settings, bool on);
// Writes into quiet hours in place; nothing without quiet hours.
core::AlertSettings withQuietStart(const core::AlertSettings& settings, std::int64_t minute);
core::AlertSettings withQuietEnd(const core::AlertSettings& settings, std::int64_t minute);
core::AlertSettings withMuted(const core::AlertSettings& settings, const std::string& key, bool muted);

// "For" choices in minutes: 15 to 120 for growing memory, 1 to 30 for the
// other per-app rules; none for the rest.
std::vector<std::int64_t> windowChoices(core::AlertRule rule);
// Whole minutes of a duration, truncated (90 seconds read 1).
std::int64_t wholeMinutes(core::Duration duration);
bool showsSameHourNote(const core::AlertSettings& settings);

// The stored weekly day; anything but one of the eight names reads Monday.
core::WeeklySummaryDay weeklyDay(const core::Preferences& preferences);
// Writes the day and the moment of the change, only when it differs from the
// stored text. Answers whether it wrote.
bool pickWeeklyDay(core::Preferences& preferences, core::WeeklySummaryDay day, core::Date now);

// The label of an hour in the locale's short time style ("10:00 PM",
// "22:00"), on the calendar's day in its zone.
std::string hourLabel(int hour, const core::LocalCalendar& calendar, std::string_view locale = {});
// "Quiet from 10:00 PM to 7:00 AM"
std::string quietHoursHelp(const core::QuietHours& hours, const core::LocalCalendar& calendar,
                           std::string_view locale = {});

}  // namespace ombrelith::ui::AlertPaneEdits
