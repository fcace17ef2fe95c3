/*
 * Checks how a day's events are chosen, worded and coloured. Crash reports pass through
 * CrashFilter, which asks a lookup for the installed version of a crashed app. DayEventWords turns
 * an event into text, a symbol and a tint, and a palette then turns the tint into a colour. The
 * loader test joins the steps: it feeds fake history, crash reports and versions to DayStoryLoader
 * and counts the crash events that come out. The helpers share one UTC calendar and one fixed
 * noon, so their dates don't depend on the machine's zone or clock.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "UI/Foundation/Customization.h"
#include "UI/Shared/Crashes/CrashFilter.h"
#include "UI/Shared/History/DayStory.h"
#include "../Day/YourDayFakes.h"

namespace ombrelith::ui {
namespace day_story_tests {

using core::CrashReport;
using core::DayEvent;
using Kind = CrashReport::Kind;

// Must stay above noon: globals in one file are built in order, and noon is computed from this
// calendar.
const core::LocalCalendar utc("UTC");
const core::Date noon = utc.date(2026, 3, 4, 12);

// Reports differ only in id, kind, app and version; the time, the process name and the path are
// the same, so a different outcome must come from those four.
CrashReport report(std::string id, Kind kind, std::optional<std::string> app, std::optional<std::string> version) {
  return CrashReport{std::move(id), noon, "Editor", std::move(app), kind, "/core", std::move(version)};
}

// Keeps order and duplicates, so a comparison of ids also checks that the filter neither sorts nor
// merges reports.
std::vector<std::string> ids(const std::vector<CrashReport>& reports) {
  std::vector<std::string> out;
  for (const auto& r : reports) out.push_back(r.id);
  return out;
}

TEST(CrashFilter, KeepsCrashesOfTheInstalledVersionOrOfNoComparableOne) {
  // An id missing from this map stands for an app that isn't installed; app.gone is used that way
  // below.
  std::map<std::string, std::optional<std::string>> installed{{"app.two", "2.2"}, {"app.zero", "1.2.0"}};
  std::vector<std::string> asked;
  const CrashFilter::VersionLookup lookup = [&](const std::string& id) {
    // Recorded before the search, so a lookup that finds nothing is counted as well.
    asked.push_back(id);
    const auto found = installed.find(id);
    return found == installed.end() ? std::nullopt : found->second;
  };
  EXPECT_TRUE(CrashFilter::forInstalledVersions({}, lookup).empty());
  EXPECT_TRUE(asked.empty());

  // Each report fails or passes for one reason. Apart from the hang and the crash without an app,
  // they differ in how their version compares with the installed 2.2 or 1.2.0.
  const std::vector<CrashReport> reports{
      report("hang", Kind::hang, "app.two", "2.2"),        // hangs never count
      report("bare", Kind::crash, std::nullopt, "2.2"),    // no desktop id
      report("gone", Kind::crash, "app.gone", "9"),        // not installed any more
      report("old", Kind::crash, "app.two", "2.1"),        // an older version
      report("same", Kind::crash, "app.two", "2.2"),       // this version
      report("none", Kind::crash, "app.two", std::nullopt),
      report("empty", Kind::crash, "app.two", ""),
      report("short", Kind::crash, "app.zero", "1.2"),     // 1.2 is not 1.2.0
      report("same", Kind::crash, "app.two", "2.2"),       // duplicates stay
  };
  // A crash is dropped only when both versions are known and differ as text: old (2.1 against 2.2)
  // and short (1.2 against 1.2.0) go. With no installed version (gone), or none or an empty one in
  // the report, there is nothing to compare and the crash stays.
  EXPECT_EQ(ids(CrashFilter::forInstalledVersions(reports, lookup)),
            (std::vector<std::string>{"gone", "same", "none", "empty", "same"}));
  // One lookup per desktop id in a call, found or not; a new call asks again.
  EXPECT_EQ(asked, (std::vector<std::string>{"app.gone", "app.two", "app.zero"}));
  // The three ids asked before plus app.gone again make four, so a missing app is remembered
  // within one call but not between calls.
  CrashFilter::forInstalledVersions({report("again", Kind::crash, "app.gone", "1")}, lookup);
  EXPECT_EQ(asked.size(), 4u);
}

// The lazy lookup reads the system once, and only when a report asks.
TEST(CrashFilter, TheLazyLookupMakesItsIndexAtTheFirstQuestionOnly) {
  // Counts how often the maker runs, not how often the lookup it returns is asked.
  int made = 0;
  const auto lookup = CrashFilter::lazy([&made] {
    ++made;
    return CrashFilter::VersionLookup([](const std::string&) { return std::optional<std::string>("2.2"); });
  });
  // A hang is discarded before its version matters, so the maker must not have run yet.
  EXPECT_TRUE(CrashFilter::forInstalledVersions({report("hang", Kind::hang, "app.two", "2.1")}, lookup).empty());
  EXPECT_EQ(made, 0);
  // This crash asks the first question and builds the index. It is dropped because 2.1 is not the
  // 2.2 that the lookup gives for every id.
  EXPECT_TRUE(CrashFilter::forInstalledVersions({report("old", Kind::crash, "app.two", "2.1")}, lookup).empty());
  // A second call with another app id reuses the index already made, which is why the count below
  // stays at 1.
  EXPECT_EQ(CrashFilter::forInstalledVersions({report("same", Kind::crash, "app.three", "2.2")}, lookup).size(), 1u);
  EXPECT_EQ(made, 1);
  // An empty maker gives a lookup that itself tests as false, so a caller can tell that no
  // versions are available.
  EXPECT_FALSE(CrashFilter::lazy({}));
}

// Puts the event at noon; without an end it is a moment rather than a span.
DayEvent event(DayEvent::Kind kind, std::optional<core::Date> end = std::nullopt) {
  return DayEvent{noon, end, std::move(kind)};
}

TEST(DayEventWords, EveryKindReadsAndLooksItsWay) {
  using core::NetworkKind;
  using core::PrivacySensor;
  using core::SlowSpell;
  core::AppIdentity app{"app", "App", std::nullopt, "app", core::AppIdentity::Kind::app};
  struct Case {
    DayEvent::Kind kind;
    std::string text;
    std::string symbol;
    EventTint tint;
  };
  // Pairs of rows mark the edges. A wake with cause other reads like one with no cause, a slowdown
  // names only its first cause and falls back to the processor without one, and an alert shows its
  // count only above 1. Sensor rows name the camera before the microphone though they are given
  // the other way round, cut the "other:" prefix from an app, and show an id that has no name as
  // it stands.
  const std::vector<Case> cases{
      {DayEvent::Wake{core::WakeCause::lid}, "Woke up: Lid opened", "sun.max", EventTint::orange},
      {DayEvent::Wake{core::WakeCause::other}, "Woke up", "sun.max", EventTint::orange},
      {DayEvent::Wake{}, "Woke up", "sun.max", EventTint::orange},
      {DayEvent::Busy{88}, "Busy, the processor up to 88%", "cpu", EventTint::busy},
      {DayEvent::Slowdown{{SlowSpell::Cause::memory, SlowSpell::Cause::cpu}}, "Slowdown: Memory ran short", "tortoise",
       EventTint::red},
      {DayEvent::Slowdown{}, "Slowdown: Processor near full", "tortoise", EventTint::red},
      {DayEvent::PluggedIn{31}, "Plugged in at 31%", "powerplug", EventTint::power},
      {DayEvent::PluggedIn{}, "Plugged in", "powerplug", EventTint::power},
      {DayEvent::Unplugged{80}, "Unplugged at 80%", "battery.75percent", EventTint::power},
      {DayEvent::Download{2.1e9}, "Downloaded 2.1 GB", "arrow.down.circle", EventTint::traffic},
      {DayEvent::AlertFired{"High CPU", app, 1}, "High CPU", "bell", EventTint::yellow},
      {DayEvent::AlertFired{"High CPU", app, 3}, "High CPU \u00d73", "bell", EventTint::yellow},
      {DayEvent::AlertFired{"High CPU", app, 1200}, "High CPU \u00d7" + core::Formatters::number(1200, 0), "bell",
       EventTint::yellow},  // in the locale's integer form
      {DayEvent::Crash{"Editor", false}, "Editor quit unexpectedly", "exclamationmark.triangle", EventTint::red},
      {DayEvent::Crash{"Editor", true}, "Editor stopped responding", "exclamationmark.triangle", EventTint::red},
      {DayEvent::Agent{"Claude", ""}, "Claude", "sparkles", EventTint::orange},
      {DayEvent::Agent{"Claude", "site"}, "Claude in site", "sparkles", EventTint::orange},
      {DayEvent::Network{NetworkKind::wifi}, "Wi-Fi", "wifi", EventTint::traffic},
      {DayEvent::Network{NetworkKind::ethernet}, "On Ethernet", "cable.connector", EventTint::traffic},
      {DayEvent::Network{NetworkKind::offline}, "Lost the network connection", "wifi.slash", EventTint::red},
      {DayEvent::Network{NetworkKind::vpn}, "On a VPN", "lock.shield", EventTint::traffic},
      {DayEvent::Note{core::UUID::random(), "New driver"}, "New driver", "note.text", EventTint::purple},
      {DayEvent::Sleep{}, "Went to sleep", "moon.zzz", EventTint::indigo},
      // The sensor rule: names, wording and symbols.
      {DayEvent::Sensor{{PrivacySensor::microphone, PrivacySensor::camera}, "other:Zoom"},
       "Zoom used the camera and microphone", "video.fill", EventTint::green},
      {DayEvent::Sensor{{PrivacySensor::camera}, std::nullopt}, "An app used the camera", "video.fill",
       EventTint::green},
      {DayEvent::Sensor{{PrivacySensor::microphone}, "org.known.App"}, "Known used the microphone", "mic.fill",
       EventTint::green},
      {DayEvent::Sensor{{PrivacySensor::screen}, "org.unknown.App"}, "org.unknown.App recorded the screen",
       "rectangle.dashed.badge.record", EventTint::green},
      {DayEvent::Sensor{{PrivacySensor::location}, "other:Maps"}, "Maps used your location", "location.fill",
       EventTint::green},
      {DayEvent::Sensor{{}, "other:Tool"}, "Tool used a privacy sensor", "mic.fill", EventTint::green},
  };
  // Only one id has a name here, so org.unknown.App has to fall back to the id itself.
  const std::map<std::string, std::string> names{{"org.known.App", "Known"}};
  for (const auto& c : cases) {
    const auto e = event(c.kind);
    EXPECT_EQ(DayEventWords::text(e, names), c.text);
    // The expected text is added to a failure, since the loop gives every row the same line
    // number.
    EXPECT_EQ(DayEventWords::symbol(e), c.symbol) << c.text;
    EXPECT_EQ(DayEventWords::tint(e), c.tint) << c.text;
  }
}

TEST(DayEventWords, PalettesColourOnlyTheirSlots) {
  const auto scheme = ColorScheme::light;
  // Graphite replaces the busy tint with an even grey, all three channels at 0.62.
  EXPECT_EQ(DayEventWords::color(EventTint::busy, MetricPalette::graphite, scheme), QColor::fromRgbF(0.62f, 0.62f, 0.62f));
  EXPECT_EQ(DayEventWords::color(EventTint::traffic, MetricPalette::standard, scheme),
            Tokens::Colors::system(SystemColor::teal, scheme));
  EXPECT_EQ(DayEventWords::color(EventTint::power, MetricPalette::distinct, scheme),
            QColor::fromRgbF(0.94f, 0.89f, 0.26f));
  // Red and purple must come out as the system colours under all three palettes; a palette that
  // recoloured red would change how crashes and slowdowns look.
  for (const auto palette : {MetricPalette::standard, MetricPalette::graphite, MetricPalette::distinct}) {
    EXPECT_EQ(DayEventWords::color(EventTint::red, palette, scheme), Tokens::Colors::system(SystemColor::red, scheme));
    EXPECT_EQ(DayEventWords::color(EventTint::purple, palette, scheme),
              Tokens::Colors::system(SystemColor::purple, scheme));
  }
}

TEST(DayStoryLoader, NarrowsCrashesBeforeTheReaderAndNamesSensorApps) {
  auto history = std::make_shared<your_day_fakes::DayHistory>();
  // One processor reading two hours before noon, with an average of 10 and a maximum of 12.
  history->points[core::Metric::cpu] = {{noon - std::chrono::hours(2), 10, 12}};
  history->inUse = 5'000;
  auto crashes = std::make_shared<your_day_fakes::CountingCrashes>();
  // Three reports against an installed 2.2: only new is a crash of that version. The others would
  // raise the count below if they reached the story unfiltered.
  crashes->list = {report("new", Kind::crash, "app.two", "2.2"), report("old", Kind::crash, "app.two", "2.1"),
                   report("hang", Kind::hang, "app.two", "2.2")};
  DayStorySources sources;
  sources.history = history;
  sources.crashReports = crashes;
  // A maker of a lookup rather than a lookup, the same shape that CrashFilter::lazy takes.
  sources.versions = [] { return [](const std::string&) { return std::optional<std::string>("2.2"); }; };
  sources.appName = [](const std::string& id) -> std::optional<std::string> {
    return id == "org.known.App" ? std::optional<std::string>("Known") : std::nullopt;
  };
  const auto loaded = DayStoryLoader::load(noon, noon + std::chrono::hours(1), sources, utc);
  // Asking from midnight, not from the noon passed to load, includes crashes earlier that day. The
  // one-element list also shows that the reports were read once.
  ASSERT_EQ(crashes->asked, std::vector<core::Date>{utc.date(2026, 3, 4)});  // from the day's start
  int crashEvents = 0;
  for (const auto& e : loaded.story.events)
    if (std::holds_alternative<DayEvent::Crash>(e.kind)) ++crashEvents;
  EXPECT_EQ(crashEvents, 1);
  // The time in use set on the fake history arrives unchanged.
  EXPECT_EQ(loaded.story.activeSeconds, 5'000);

  // Without a history there is nothing to tell, and nothing is read.
  DayStorySources none;
  // Only the crash source is set. The count of 1 below is left from the first load, so this load
  // must not have touched it.
  none.crashReports = crashes;
  EXPECT_EQ(DayStoryLoader::load(noon, noon, none, utc), LoadedDay{});
  EXPECT_EQ(crashes->asked.size(), 1u);
}

}  // namespace day_story_tests
}  // namespace ombrelith::ui
