/*
 * Checks the alert rules' factory settings, the daily quiet hours, and the path of alert settings
 * through JSON into the preferences file and back. Decoding rejects a record it doesn't fully
 * understand; reading stored settings turns that failure into the defaults plus a log message and
 * leaves the record in place. The storage tests each use their own folder and reopen the file with
 * a new Preferences object, so they compare what was really written. Log output is captured by a
 * helper that hooks into the shared settings logger for as long as it lives.
 */
#include <gtest/gtest.h>

#include <limits>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "Testing/RecordChecks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace alert_settings_tests {

using std::chrono::minutes;
using std::chrono::seconds;

TEST(AlertRules, ListsNamesAndFactorySettings) {
  EXPECT_EQ(allCases<AlertRule>().size(), 19u);
  // A new rule has to be added to one of the two lists as well, or the sum falls short of the full
  // count; the loops below then check that it is in the right one.
  EXPECT_EQ(appRules.size() + systemRules.size(), 19u);
  for (AlertRule rule : appRules) EXPECT_TRUE(isPerApp(rule));
  for (AlertRule rule : systemRules) EXPECT_FALSE(isPerApp(rule));
  EXPECT_EQ(systemRules.front(), AlertRule::accessoryBatteryLow);
  EXPECT_EQ(systemRules.back(), AlertRule::vulnerableSoftware);

  EXPECT_EQ(fromString<AlertRule>("highCPU"), AlertRule::highCPU);
  // Names must match exactly: neither letter case nor a trailing space is forgiven.
  EXPECT_EQ(fromString<AlertRule>("HighCPU"), std::nullopt);
  EXPECT_EQ(fromString<AlertRule>("highCPU "), std::nullopt);

  EXPECT_EQ(title(AlertRule::vulnerableSoftware), "Software needing security updates");
  EXPECT_EQ(title(AlertRule::notSleeping), "Computer awake all night");
  EXPECT_EQ(metric(AlertRule::heavyDisk), Metric::diskWrite);
  EXPECT_EQ(metric(AlertRule::overheating), Metric::thermalPressure);
  EXPECT_EQ(metric(AlertRule::diskLow), Metric::diskFree);

  // 1'073'741'824 is 1024 * 1024 * 1024, not the decimal billion.
  EXPECT_EQ(RuleSettings::defaults(AlertRule::growingMemory), (RuleSettings{true, 1'073'741'824, seconds(3600)}));
  EXPECT_EQ(RuleSettings::defaults(AlertRule::connectionLost), (RuleSettings{false, 60, seconds(0)}));
  EXPECT_EQ(RuleSettings::defaults(AlertRule::agentLongSession).isEnabled, false);
  EXPECT_EQ(RuleSettings::defaults(AlertRule::appCrashing), (RuleSettings{true, 3, seconds(86'400)}));
}

TEST(QuietHours, ContainsTimesOfDayInTheCalendarsZone) {
  const LocalCalendar berlin("Europe/Berlin");
  struct Case {
    // Both are minutes since local midnight: 22:00 is 22 * 60 = 1320 and 07:00 is 7 * 60 = 420.
    std::int64_t start, end;
    int hour, minute;
    bool inside;
  };
  // The start minute is inside and the end minute outside. A start later than the end wraps past
  // midnight, so 06:59 (419) is inside 1320 to 420 while 07:00 (420) is not.
  const Case cases[] = {
      // 22:00 to 07:00, across midnight.
      {1320, 420, 23, 30, true},
      {1320, 420, 0, 0, true},
      {1320, 420, 6, 59, true},
      {1320, 420, 22, 0, true},
      {1320, 420, 7, 0, false},
      {1320, 420, 12, 0, false},
      {1320, 420, 21, 59, false},
      // 09:00 to 17:00.
      {540, 1020, 9, 0, true},
      {540, 1020, 16, 59, true},
      {540, 1020, 17, 0, false},
      {540, 1020, 8, 59, false},
      // Equal start and end: empty.
      {480, 480, 8, 0, false},
      {480, 480, 0, 0, false},
      {480, 480, 20, 0, false},
  };
  for (const auto& c : cases) {
    const Date at = berlin.date(2026, 3, 9, c.hour, c.minute);
    EXPECT_EQ((QuietHours{c.start, c.end}.contains(at, berlin)), c.inside)
        << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
  }

  // One instant, two zones: 23:30 in Berlin is 17:30 in New York.
  const Date instant = berlin.date(2026, 3, 9, 23, 30);
  const QuietHours night{1320, 420};
  EXPECT_TRUE(night.contains(instant, berlin));
  // The same instant falls in the early evening there, neither at or after minute 1320 nor before
  // minute 420.
  EXPECT_FALSE(night.contains(instant, LocalCalendar("America/New_York")));
}

TEST(AlertSettings, SettingsForARuleFallBackToTheDefaults) {
  AlertSettings empty{{}, minutes(60), {}, std::nullopt, true};
  // With an empty rule map, the lookup still answers with the rule's factory settings, including
  // that this one is switched off.
  EXPECT_EQ(empty.settings(AlertRule::connectionLost), (RuleSettings{false, 60, seconds(0)}));

  AlertSettings stored = empty;
  stored.rules[AlertRule::highCPU] = RuleSettings{true, 95, minutes(2)};
  EXPECT_EQ(stored.settings(AlertRule::highCPU), (RuleSettings{true, 95, minutes(2)}));

  const auto& defaults = AlertSettings::defaults();
  // Equal addresses show that the defaults are one shared object handed out by reference, not
  // rebuilt for each call.
  EXPECT_EQ(&defaults, &AlertSettings::defaults());
  EXPECT_EQ(defaults.rules.size(), 19u);
  EXPECT_EQ(defaults.cooldown, seconds(3600));
  EXPECT_TRUE(defaults.mutedAppIDs.empty());
  EXPECT_FALSE(defaults.quietHours);
  EXPECT_TRUE(defaults.exemptsFrontmostApp);
  testing::expectEveryFieldCounts(defaults);
}

TEST(AlertSettings, DefaultsEncodeTheCooldownInAttosecondsAndNoQuietHours) {
  const auto value = json::encode(AlertSettings::defaults());
  // The pair holds the high and low 64 bits of the attosecond count: 195 * 2^64 +
  // 2884905626637434880 = 3.6 * 10^21, which is 3600 seconds.
  EXPECT_EQ(json::dump(value["cooldown"]), "[195,2884905626637434880]");
  EXPECT_FALSE(value.contains("quietHours"));
  ASSERT_TRUE(value["rules"].is_array());
  // 19 rules with two entries each make 38. The map is written as a flat array, so a name and its
  // settings must stay next to each other.
  EXPECT_EQ(value["rules"].size(), 38u);  // name, settings, name, settings...

  // The rules keep their windows in the same form.
  bool sawHighCPU = false;
  for (std::size_t i = 0; i + 1 < value["rules"].size(); i += 2) {
    if (value["rules"][i] != "highCPU") continue;
    sawHighCPU = true;
    // 32 * 2^64 + 9704189641294348288 = 6 * 10^20 attoseconds, or 600 seconds. This low half
    // exceeds the signed 64-bit range, so it has to be handled as unsigned.
    EXPECT_EQ(json::dump(value["rules"][i + 1]),
              R"({"isEnabled":true,"threshold":70,"window":[32,9704189641294348288]})");
  }
  // Without this flag the test would pass even if the loop never met the rule.
  EXPECT_TRUE(sawHighCPU);

  auto decoded = json::decode<AlertSettings>(value);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, AlertSettings::defaults());
}

TEST(AlertSettings, DecodingIsStrictExceptForQuietHours) {
  auto text = json::encodeText(AlertSettings::defaults());

  auto withQuiet = json::parse(text);
  ASSERT_TRUE(withQuiet);
  (*withQuiet)["quietHours"] = nullptr;
  auto nullQuiet = json::decode<AlertSettings>(*withQuiet);
  ASSERT_TRUE(nullQuiet);
  // An explicit null means the same as a missing key: no quiet hours.
  EXPECT_FALSE(nullQuiet->quietHours);

  (*withQuiet)["quietHours"] = json::Value::parse(R"({"startMinute":1320,"endMinute":420})");
  auto quiet = json::decode<AlertSettings>(*withQuiet);
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->quietHours, (QuietHours{1320, 420}));

  // Returns true when decoding fails after the change. Each call parses the text afresh, so one
  // case's damage can't cause the next one's failure.
  auto broken = [&](auto change) {
    auto v = json::parse(text);
    change(*v);
    return !json::decode<AlertSettings>(*v);
  };
  EXPECT_TRUE(broken([](json::Value& v) { v["exemptsFrontmostApp"] = nullptr; }));
  EXPECT_TRUE(broken([](json::Value& v) { v.erase("exemptsFrontmostApp"); }));
  EXPECT_TRUE(broken([](json::Value& v) { v.erase("cooldown"); }));
  // The added pair is well formed, so it is the unknown name alone that makes the whole record
  // fail.
  EXPECT_TRUE(broken([](json::Value& v) {
    v["rules"].push_back("sleepyRule");
    v["rules"].push_back(json::Value::parse(R"({"isEnabled":true,"threshold":1,"window":[0,0]})"));
  }));
  // Quiet hours may be missing or null, but an object with just one of its two ends is an error.
  EXPECT_TRUE(broken([](json::Value& v) { v["quietHours"] = json::Value::parse(R"({"startMinute":1320})"); }));

  // A rule left out is no error: its default applies.
  auto v = json::parse(text);
  v->at("rules") = json::Value::array();
  auto fewer = json::decode<AlertSettings>(*v);
  ASSERT_TRUE(fewer);
  EXPECT_EQ(fewer->settings(AlertRule::highCPU), RuleSettings::defaults(AlertRule::highCPU));
}

// Collects what the settings logger writes while it lives.
class CapturedLog {
 public:
  // The ring buffer keeps the last 16 messages. The sink joins a logger that outlives this object,
  // so the destructor has to detach it. spdlog doesn't lock the sink list, so create and destroy
  // this while no other thread is logging.
  CapturedLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)) {
    logger("alerts", "settings")->sinks().push_back(sink_);
  }
  ~CapturedLog() {
    auto& sinks = logger("alerts", "settings")->sinks();
    // Compares pointers, so other sinks of the logger, including those of another live capture,
    // stay attached.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string text() const {
    std::string all;
    for (const auto& line : sink_->last_formatted()) all += line;
    return all;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST(StoredAlertSettings, AnUnknownRuleFallsBackToDefaultsWithoutLosingTheStoredText) {
  testing::TestFolder folder;
  Preferences preferences(folder / "preferences.json");
  EXPECT_EQ(readStoredAlertSettings(preferences), AlertSettings::defaults());  // nothing stored

  // Settings written by a version that knows one more rule.
  AlertSettings mine = AlertSettings::defaults();
  // Makes these settings differ from the defaults, so the comparison after reading can tell a full
  // fallback from a partly decoded record.
  mine.mutedAppIDs = {"com.example.noisy"};
  auto value = json::encode(mine);
  value["rules"].push_back("futureRule");
  value["rules"].push_back(json::Value::parse(R"({"isEnabled":true,"threshold":5,"window":[0,0]})"));
  const std::string stored = json::dump(value);
  ASSERT_TRUE(preferences.setJSON(alertSettingsDefaultsKey, stored));

  CapturedLog log;
  EXPECT_EQ(readStoredAlertSettings(preferences), AlertSettings::defaults());
  EXPECT_NE(log.text().find("Couldn't read the stored alert settings"), std::string::npos);
  // The message has to name the rule that couldn't be read, not just report a failure.
  EXPECT_NE(log.text().find("futureRule"), std::string::npos);
  // Reading wrote nothing back: the stored record is still the newer one.
  auto kept = Preferences(folder / "preferences.json").jsonText(alertSettingsDefaultsKey);
  ASSERT_TRUE(kept);
  // Sorting both sides keeps the order of object keys from deciding the comparison.
  EXPECT_EQ(json::sorted(*json::parse(*kept)), json::sorted(value));

  // A change by the user is stored and read back.
  AlertSettings changed = AlertSettings::defaults();
  changed.quietHours = QuietHours{1320, 420};
  ASSERT_TRUE(storeAlertSettings(preferences, changed));
  // Storing on purpose does replace the newer record, unlike reading it.
  EXPECT_EQ(readStoredAlertSettings(Preferences(folder / "preferences.json")), changed);

  // The same JSON kept as a plain text value reads the same.
  ASSERT_TRUE(preferences.setText(alertSettingsDefaultsKey, json::encodeText(mine)));
  EXPECT_EQ(readStoredAlertSettings(preferences), mine);
}

// Settings that cannot be written faithfully (a threshold that is not a
// number) must not replace the user's stored settings.
TEST(AlertSettingsStore, UnwritableSettingsKeepTheStoredText) {
  testing::TestFolder folder;
  Preferences preferences(folder / "preferences.json");
  AlertSettings good = AlertSettings::defaults();
  // A muted app sets this record apart from the defaults, so a lost record that reads as defaults
  // would fail the last check in the loop.
  good.mutedAppIDs = {"com.example.noisy"};
  ASSERT_TRUE(storeAlertSettings(preferences, good));

  // JSON has no form for NaN or infinity, so neither can be written and read back as the same
  // number.
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    AlertSettings broken = good;
    broken.rules[AlertRule::highCPU].threshold = bad;
    EXPECT_FALSE(storedAlertSettingsJSON(broken));
    // A new capture for each value: the message logged for NaN can't satisfy the check for
    // infinity.
    CapturedLog log;
    EXPECT_FALSE(storeAlertSettings(preferences, broken));
    EXPECT_NE(log.text().find("Couldn't store the alert settings"), std::string::npos);
    EXPECT_EQ(readStoredAlertSettings(Preferences(folder / "preferences.json")), good);
  }
}

}  // namespace alert_settings_tests
}  // namespace ombrelith::core
