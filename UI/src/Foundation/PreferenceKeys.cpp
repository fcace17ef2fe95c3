/*
 * Reads preferences with a fallback for each, so callers get a usable value when nothing is
 * stored, and for some keys when the stored value is out of range. It also holds the launch
 * overrides, a shared object over the standard preferences that works out each of its two flags on
 * first request and then keeps the answer.
 */
#include "UI/Foundation/PreferenceKeys.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Core/Foundation/LaunchFlag.h"
#include "Core/Foundation/Preferences.h"

namespace ombrelith::ui {

namespace PreferenceRead {

// Zero and negative values count as unset: a stored 0 gives 365, a stored 1 stays 1.
std::int64_t historyRetentionDays(const core::Preferences& preferences) {
  auto stored = preferences.integer(PreferenceKey::historyRetentionDays);
  return stored && *stored >= 1 ? *stored : 365;
}

bool flag(const core::Preferences& preferences, std::string_view key, bool fallback) {
  return preferences.boolean(key).value_or(fallback);
}

std::string text(const core::Preferences& preferences, std::string_view key, std::string_view fallback) {
  auto stored = preferences.text(key);
  return stored ? *stored : std::string(fallback);
}

bool recordsTimeInFront(const core::Preferences& preferences) {
  return flag(preferences, PreferenceKey::recordsTimeInFront, true);
}
bool showsWindowAtLaunch(const core::Preferences& preferences) {
  return flag(preferences, PreferenceKey::showsWindowAtLaunch, true);
}
bool holdsAlertsWhilePresenting(const core::Preferences& preferences) {
  return flag(preferences, PreferenceKey::holdsAlertsWhilePresenting, true);
}
bool weeklyDigest(const core::Preferences& preferences) { return flag(preferences, PreferenceKey::weeklyDigest, true); }

// Only the listed spellings are accepted, case included; "Friday" falls back to "monday" just as a
// missing value does.
std::string weeklyDigestDay(const core::Preferences& preferences) {
  static constexpr std::array<std::string_view, 8> days{"sundayEvening", "sunday",   "monday", "tuesday",
                                                        "wednesday",     "thursday", "friday", "saturday"};
  auto stored = preferences.text(PreferenceKey::weeklyDigestDay);
  if (stored && std::ranges::find(days, *stored) != days.end()) return *stored;
  return "monday";
}

}  // namespace PreferenceRead

LaunchOverrides& LaunchOverrides::shared() {
  static LaunchOverrides overrides(core::Preferences::standard());
  return overrides;
}

bool LaunchOverrides::launchFlag(const core::Preferences& preferences, std::string_view key) {
  return core::launchFlag(preferences, key);
}

// call_once lets several threads ask at the same time. The first answer holds for the life of this
// object, so a preference changed later has no effect on it.
bool LaunchOverrides::screenshotMode() const {
  std::call_once(screenshotOnce_, [&] { screenshot_ = launchFlag(preferences_, "MeasureScreenshotMode"); });
  return screenshot_;
}

bool LaunchOverrides::demoTour() const {
  std::call_once(demoOnce_, [&] { demo_ = launchFlag(preferences_, "MeasureDemoTour"); });
  return demo_;
}

}  // namespace ombrelith::ui
