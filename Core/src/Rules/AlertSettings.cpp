/*
 * Holds the alert settings with their defaults and moves them to and from the preferences as JSON.
 * Reading falls back to the complete defaults when nothing is stored or the text can't be decoded,
 * so callers get usable settings either way. Storing encodes first and writes only if that
 * succeeded, so a refused threshold leaves the stored value as it was.
 */
#include "Core/Rules/AlertSettings.h"

#include <chrono>
#include <cmath>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"

namespace ombrelith::core {

RuleSettings RuleSettings::defaults(AlertRule rule) {
  return {isEnabledByDefault(rule), defaultThreshold(rule), defaultWindow(rule)};
}

// The start minute is inside the range and the end minute outside; equal minutes mean no quiet
// hours. From 22:00 (1320) to 07:00 (420), 23:30 is 1410 and inside, 06:59 is 419 and inside, and
// 07:00 is 420 and outside.
bool QuietHours::contains(Date date, const LocalCalendar& calendar) const {
  const auto parts = calendar.parts(date);
  const std::int64_t m = static_cast<std::int64_t>(parts.hour) * 60 + parts.minute;
  if (startMinute == endMinute) return false;
  if (startMinute < endMinute) return startMinute <= m && m < endMinute;
  return m >= startMinute || m < endMinute;  // across midnight
}

const AlertSettings& AlertSettings::defaults() {
  static const AlertSettings settings = [] {
    AlertSettings s;
    for (AlertRule rule : allCases<AlertRule>()) s.rules.emplace(rule, RuleSettings::defaults(rule));
    s.cooldown = std::chrono::hours(1);
    s.exemptsFrontmostApp = true;
    return s;
  }();
  return settings;
}

// A rule absent from this object's map takes its default, so settings that list only some rules
// still answer for the others.
RuleSettings AlertSettings::settings(AlertRule rule) const {
  if (auto it = rules.find(rule); it != rules.end()) return it->second;
  const auto& fallback = defaults().rules;
  if (auto it = fallback.find(rule); it != fallback.end()) return it->second;
  return RuleSettings{};
}

OMBRELITH_JSON_FIELDS(RuleSettings);
OMBRELITH_JSON_FIELDS(QuietHours);

OMBRELITH_JSON_FIELDS(AlertSettings);

AlertSettings readStoredAlertSettings(const Preferences& preferences) {
  // The settings are kept as a record; a JSON text stored as a plain text
  // value reads the same.
  std::optional<std::string> text = preferences.text(alertSettingsDefaultsKey);
  if (!text) text = preferences.jsonText(alertSettingsDefaultsKey);
  if (!text) return AlertSettings::defaults();
  auto decoded = json::decodeText<AlertSettings>(*text);
  if (!decoded) {
    logger("alerts", "settings")
        ->error("Couldn't read the stored alert settings, using the defaults: {}", decoded.error().describe());
    return AlertSettings::defaults();
  }
  return *decoded;
}

std::optional<std::string> storedAlertSettingsJSON(const AlertSettings& settings) {
  // JSON has no way to write NaN or infinity, so one such threshold refuses the whole record.
  for (const auto& [rule, ruleSettings] : settings.rules)
    if (!std::isfinite(ruleSettings.threshold)) return std::nullopt;
  return json::encodeText(settings);
}

bool storeAlertSettings(Preferences& preferences, const AlertSettings& settings) {
  auto text = storedAlertSettingsJSON(settings);
  if (!text) {
    logger("alerts", "settings")->error("Couldn't store the alert settings: a threshold is not a finite number");
    return false;
  }
  auto written = preferences.setJSON(alertSettingsDefaultsKey, *text);
  if (!written) {
    logger("alerts", "settings")->error("Couldn't store the alert settings: {}", written.error().describe());
    return false;
  }
  return true;
}

}  // namespace ombrelith::core
