/*
 * Checks the wording of the sensor history and the card that shows it. The text functions are
 * called directly with made-up totals and times. The card reads a fake store through the hub, and
 * its clock, calendar and app names are set by the test, so the expected texts do not depend on
 * the machine. Each load() has to be followed by Hub::settle() before the card's sessions and
 * texts are read.
 */
#include <gtest/gtest.h>

#include "../../Shared/Checkup/CheckupFakes.h"
#include "Core/Privacy/SensorChanges.h"
#include "UI/Pages/Devices/SensorHistoryCard.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {
namespace sensor_history_card_tests {

using namespace checkup_fakes;
namespace S = SensorHistoryTexts;
using core::PrivacySensor;
// One fixed zone for building dates and for printing them, so hours and weekdays come out the same
// on any machine.
const core::LocalCalendar utc{"UTC"};

class SensorHistory final : public PlainHistory, public core::SensorHistoryStore {
 public:
  std::vector<core::SensorChange> stored;
  std::expected<void, core::StoreError> saveChanges(const std::vector<core::SensorChange>&) override { return {}; }
  // The upper end is exclusive and the lower one is ignored, so changes from before the asked
  // range come back too, in stored order.
  std::expected<std::vector<core::SensorChange>, core::StoreError> changes(Date from, Date to) override {
    std::vector<core::SensorChange> found;
    for (const auto& change : stored)
      if (change.at < to) found.push_back(change);
    (void)from;
    return found;
  }
  std::expected<std::optional<core::SensorChange>, core::StoreError> latest() override {
    // An empty store is a success without a change, not an error.
    if (stored.empty()) return std::optional<core::SensorChange>{};
    // Takes the last element without comparing dates, so tests must fill stored in time order.
    return std::optional<core::SensorChange>(stored.back());
  }
};

core::SensorTotal total(PrivacySensor sensor, std::optional<std::string> app, double seconds, std::int64_t times) {
  return {sensor, std::move(app), seconds, times, {}};
}

TEST(SensorHistoryTexts, NamesUsesAndTimes) {
  const S::DesktopName names = [](const std::string& id) -> std::optional<std::string> {
    if (id == "org.gnome.Cheese") return "Cheese";
    return std::nullopt;
  };
  EXPECT_EQ(S::appName(std::nullopt, names), "An app");
  // The "other:" prefix is dropped for display, whereas an id the lookup does not know, as below,
  // is shown whole.
  EXPECT_EQ(S::appName("other:arecord", names), "arecord");
  EXPECT_EQ(S::appName("org.gnome.Cheese", names), "Cheese");
  EXPECT_EQ(S::appName("com.example.Gone", names), "com.example.Gone");

  // A short use shows as a minute; the location as a count.
  EXPECT_EQ(S::usage(total(PrivacySensor::camera, "a", 20, 1)), "Camera 1m");
  EXPECT_EQ(S::usage(total(PrivacySensor::location, "a", 900, 30)), "Location 30 times");
  // Location comes first here, yet the detail line starts with the camera: 3900 seconds make 1h
  // 5m. The microphone belongs to an unnamed app and stays out of the line for "a", which gets one
  // row despite its two totals.
  const std::vector<core::SensorTotal> totals{total(PrivacySensor::location, "a", 900, 30),
                                              total(PrivacySensor::microphone, std::nullopt, 600, 1),
                                              total(PrivacySensor::camera, "a", 3900, 2)};
  EXPECT_EQ(S::detail(totals, "a"), "Camera 1h 5m · Location 30 times");
  EXPECT_EQ(S::rowApps(totals), (std::vector<std::optional<std::string>>{"a", std::nullopt}));

  // A Wednesday at 14:00. The same day needs no prefix, the day before reads "Yesterday", and
  // three days back gives the weekday.
  const Date loaded = utc.date(2026, 3, 4, 14);
  EXPECT_EQ(S::timeText(utc.date(2026, 3, 4, 13), std::nullopt, loaded, utc), "In use since 1:00\u202fPM");
  EXPECT_EQ(S::timeText(utc.date(2026, 3, 4, 9), utc.date(2026, 3, 4, 9, 45), loaded, utc), "9:00\u202fAM – 9:45\u202fAM");
  EXPECT_EQ(S::timeText(utc.date(2026, 3, 3, 9), utc.date(2026, 3, 3, 9, 45), loaded, utc),
            "Yesterday 9:00\u202fAM – 9:45\u202fAM");
  EXPECT_EQ(S::timeText(utc.date(2026, 3, 1, 9), utc.date(2026, 3, 1, 9, 45), loaded, utc), "Sun 9:00\u202fAM – 9:45\u202fAM");

  // Only three apps are listed; c and d tie at 120 seconds, and the one given first is kept.
  const std::vector<core::CallTime::AppSeconds> four{{"a", 600}, {"b", 300}, {"c", 120}, {"d", 120}};
  EXPECT_EQ(S::callsApps(four, names), "a 10m · b 5m · c 2m");
  EXPECT_EQ(S::footnote(false).find("which app"), std::string::npos);
  EXPECT_NE(S::footnote(true).find("which app"), std::string::npos);
}

TEST(SensorHistoryCard, SaysSoWhenNothingWasUsedAndListsTheWeekOtherwise) {
  auto history = std::make_shared<SensorHistory>();
  Hub hub(true, history);
  const Date now = utc.date(2026, 3, 4, 14);
  SensorHistoryCard card(hub->pageServices());
  card.setClock([now] { return now; });
  card.setCalendar(utc);
  // No id resolves, so the card has to fall back on its own wording for apps.
  card.setDesktopNames([](const std::string&) { return std::nullopt; });
  // Before the first load: the header and the footnote only.
  EXPECT_EQ(card.texts().size(), 3u);

  card.load();
  Hub::settle();
  ASSERT_TRUE(card.isLoaded());
  EXPECT_NE(std::find(card.texts().begin(), card.texts().end(), S::emptyText()), card.texts().end());

  // A call of ten minutes this morning by an app nobody named, and the camera
  // still on in another app.
  history->stored = {{utc.date(2026, 3, 4, 9), {{PrivacySensor::microphone, std::nullopt}}},
                     {utc.date(2026, 3, 4, 9, 10), {}},
                     {utc.date(2026, 3, 4, 13), {{PrivacySensor::camera, "other:cheese"}}}};
  card.load();
  Hub::settle();
  // Three changes make two sessions, since the one at 9:10 only closes the first.
  ASSERT_EQ(card.sessions().size(), 2u);
  const auto texts = card.texts();
  const auto has = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
  // 9:00 to 9:10 is 600 seconds, the only microphone use stored.
  EXPECT_TRUE(has(S::callsLine(600, 600)));
  EXPECT_TRUE(has("In use since 1:00\u202fPM"));
  EXPECT_TRUE(has("An app"));
  EXPECT_TRUE(has(S::footnote(true)));
}

}  // namespace sensor_history_card_tests
}  // namespace ombrelith::ui
