#pragma once

// The user's alert configuration: the settings of each rule, the cooldown
// between repeats of one alert, muted apps, quiet hours and whether the app in
// front is spared. Stored as JSON under the preference "alertSettings".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Rules/AlertRule.h"

namespace ombrelith::core {

class LocalCalendar;
class Preferences;

struct RuleSettings {
  bool isEnabled = false;  // the rule is judged only when true
  double threshold = 0;    // in the rule's unit (see defaultThreshold)
  Duration window{};       // per-app rules: how long a condition must last

  // The factory settings of a rule.
  static RuleSettings defaults(AlertRule rule);

  friend bool operator==(const RuleSettings&, const RuleSettings&) = default;
};
OMBRELITH_RECORD(RuleSettings, isEnabled, threshold, window);

// A daily span in local time, in minutes after midnight. A start later than
// the end runs across midnight; equal start and end is an empty span. Values
// outside 0...1439 are taken as they are.
struct QuietHours {
  std::int64_t startMinute = 0;
  std::int64_t endMinute = 0;  // the end minute itself is outside

  // Whether the time of day of `date`, read in the calendar's zone, lies in
  // the span.
  bool contains(Date date, const LocalCalendar& calendar) const;

  friend bool operator==(const QuietHours&, const QuietHours&) = default;
};
OMBRELITH_RECORD(QuietHours, startMinute, endMinute);

struct AlertSettings {
  std::map<AlertRule, RuleSettings> rules;  // may lack rules; settings() fills the gaps
  Duration cooldown{};                      // before the same alert (app and rule) may fire again
  std::set<std::string> mutedAppIDs;
  std::optional<QuietHours> quietHours;
  bool exemptsFrontmostApp = false;  // the app in front is not alerted about

  // Every rule at its factory settings, a cooldown of one hour, nothing muted,
  // no quiet hours, the app in front exempt. Built once, shared.
  static const AlertSettings& defaults();

  // The stored entry for the rule, else the rule's default, else a disabled
  // rule with no threshold and no window.
  RuleSettings settings(AlertRule rule) const;

  friend bool operator==(const AlertSettings&, const AlertSettings&) = default;
};
OMBRELITH_RECORD(AlertSettings, rules, cooldown, mutedAppIDs, quietHours, exemptsFrontmostApp);

OMBRELITH_JSON_CODING(RuleSettings);
OMBRELITH_JSON_CODING(QuietHours);
OMBRELITH_JSON_CODING(AlertSettings);

// ---- The stored configuration ------------------------------------------------------

inline constexpr std::string_view alertSettingsDefaultsKey = "alertSettings";

// The stored configuration; the defaults when nothing is stored or the stored
// text does not decode (a rule name this version does not know fails the
// whole record). A decoding failure is logged. Reading never writes: the
// stored text stays as it is until the user changes a setting and the caller
// stores the new settings, so a newer version's settings survive a run of an
// older one.
AlertSettings readStoredAlertSettings(const Preferences& preferences);

// The text stored under "alertSettings" for a configuration; nothing when it
// cannot be written faithfully (a threshold that is not finite would be
// written as null and read back as something else).
std::optional<std::string> storedAlertSettingsJSON(const AlertSettings& settings);

// Stores the configuration. Call it for a change the user made, never to put
// back the defaults after a failed read. A configuration that cannot be
// written leaves the stored text as it was (the failure is logged), so the
// user's last good settings are never replaced by something that reads back
// as the defaults.
bool storeAlertSettings(Preferences& preferences, const AlertSettings& settings);

}  // namespace ombrelith::core
