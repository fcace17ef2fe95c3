/*
 * Works out changed alert settings and the stored weekly summary day, and builds the hour texts,
 * without touching a widget. The functions that edit settings copy the value they are given,
 * change one part and return the copy, so nothing takes effect until the caller stores the result.
 * The three per-rule edits go through editedRule, while the others change the copy directly. The
 * weekly day is different: pickWeeklyDay writes straight to the preferences.
 */
#include "UI/Pages/Settings/AlertPaneEdits.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/Preferences.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui::AlertPaneEdits {

namespace {

template <class Change>
core::AlertSettings editedRule(const core::AlertSettings& settings, core::AlertRule rule, Change change) {
  // The rule's whole entry is read, changed and put back, so the fields that change does not touch
  // keep the values the lookup gave.
  auto copy = settings;
  auto entry = settings.settings(rule);
  change(entry);
  copy.rules[rule] = entry;
  return copy;
}

}  // namespace

core::AlertSettings withEnabled(const core::AlertSettings& settings, core::AlertRule rule, bool on) {
  return editedRule(settings, rule, [on](core::RuleSettings& entry) { entry.isEnabled = on; });
}

core::AlertSettings withThreshold(const core::AlertSettings& settings, core::AlertRule rule, double threshold) {
  return editedRule(settings, rule, [threshold](core::RuleSettings& entry) { entry.threshold = threshold; });
}

core::AlertSettings withWindowMinutes(const core::AlertSettings& settings, core::AlertRule rule, std::int64_t minutes) {
  return editedRule(settings, rule,
                    [minutes](core::RuleSettings& entry) { entry.window = std::chrono::minutes(minutes); });
}

// Replaces the rules alone; cooldown, quiet hours and muted apps come through from the copy.
core::AlertSettings restoringDefaultRules(const core::AlertSettings& settings) {
  auto copy = settings;
  copy.rules = core::AlertSettings::defaults().rules;
  return copy;
}

core::AlertSettings withCooldownMinutes(const core::AlertSettings& settings, std::int64_t minutes) {
  auto copy = settings;
  copy.cooldown = std::chrono::minutes(minutes);
  return copy;
}

// Switching on sets the default hours over any already there, and switching off drops them, so
// custom hours do not survive off and on again.
core::AlertSettings withQuietHours(const core::AlertSettings& settings, bool on) {
  auto copy = settings;
  if (on)
    copy.quietHours = core::QuietHours{quietStartDefault, quietEndDefault};
  else
    copy.quietHours.reset();
  return copy;
}

core::AlertSettings withQuietStart(const core::AlertSettings& settings, std::int64_t minute) {
  auto copy = settings;
  // With quiet hours off there is nowhere to keep the minute, and the settings come back
  // unchanged.
  if (copy.quietHours) copy.quietHours->startMinute = minute;
  return copy;
}

core::AlertSettings withQuietEnd(const core::AlertSettings& settings, std::int64_t minute) {
  auto copy = settings;
  if (copy.quietHours) copy.quietHours->endMinute = minute;
  return copy;
}

core::AlertSettings withMuted(const core::AlertSettings& settings, const std::string& key, bool muted) {
  auto copy = settings;
  if (muted)
    copy.mutedAppIDs.insert(key);
  else
    copy.mutedAppIDs.erase(key);
  return copy;
}

// An empty list means the rule has no time window, and the pane then adds no window picker.
std::vector<std::int64_t> windowChoices(core::AlertRule rule) {
  if (!core::isPerApp(rule)) return {};
  if (rule == core::AlertRule::growingMemory) return {15, 30, 60, 120};
  return {1, 5, 10, 15, 30};
}

std::int64_t wholeMinutes(core::Duration duration) {
  // Both steps cut toward zero, so 330 seconds gives 5 minutes.
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count() / 60;
}

bool showsSameHourNote(const core::AlertSettings& settings) {
  return settings.quietHours && settings.quietHours->startMinute == settings.quietHours->endMinute;
}

core::WeeklySummaryDay weeklyDay(const core::Preferences& preferences) {
  const auto stored = preferences.text(PreferenceKey::weeklyDigestDay);
  // A day that was never stored and a name that matches no day both count as Monday.
  if (!stored) return core::WeeklySummaryDay::monday;
  return core::fromString<core::WeeklySummaryDay>(*stored).value_or(core::WeeklySummaryDay::monday);
}

bool pickWeeklyDay(core::Preferences& preferences, core::WeeklySummaryDay day, core::Date now) {
  const auto name = core::toString(day);
  // Compares with the raw stored text, not with weeklyDay. Picking Monday when nothing is stored
  // therefore still writes it, while picking the stored day again leaves the time of change alone.
  if (preferences.text(PreferenceKey::weeklyDigestDay) == std::optional<std::string>(std::string(name))) return false;
  (void)preferences.setText(PreferenceKey::weeklyDigestDay, name);
  (void)preferences.setNumber(PreferenceKey::weeklyDigestDayChanged, core::referenceSeconds(now));
  return true;
}

std::string hourLabel(int hour, const core::LocalCalendar& calendar, std::string_view locale) {
  const std::string name = locale.empty() ? core::currentLocaleName() : std::string(locale);
  // Only the hour is shown; a fixed date keeps the label the same whatever today is.
  const auto at = calendar.date(2001, 1, 1, hour);
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(name.c_str())));
  if (!format) return std::to_string(hour);
  // The instant was built in the calendar's zone, so it must be formatted there too, or the hour
  // would shift. The formatter takes ownership of the zone.
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneID())));
  icu::UnicodeString text;
  // ICU counts milliseconds since 1970, hence the factor of 1000.
  format->format(core::ReferenceClock::toUnixSeconds(at) * 1000.0, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string quietHoursHelp(const core::QuietHours& hours, const core::LocalCalendar& calendar,
                           std::string_view locale) {
  // Division drops odd minutes: 1350 gives 22.
  return uiText("Quiet from ") + hourLabel(static_cast<int>(hours.startMinute / 60), calendar, locale) +
         uiText(" to ") + hourLabel(static_cast<int>(hours.endMinute / 60), calendar, locale);
}

}  // namespace ombrelith::ui::AlertPaneEdits
