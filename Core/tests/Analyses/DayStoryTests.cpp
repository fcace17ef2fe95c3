/*
 * Builds small sets of readings for one Berlin day, 10 March 2026, and compares the resulting
 * events with lists written out by hand. The first half runs the whole story through
 * DayStory::events: order, the edges of the day, collapsing of alerts, and slow spells hiding busy
 * time. The second half calls the builders for busy, battery, download, network and sensor events
 * directly, where thresholds are easier to pin. Expected events come from moment and span, evenly
 * spaced readings from series.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Analyses/DayStory.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace day_story_tests {

// Has to stay above day: constants of one source file are initialised in the order they are
// written, and day is computed through this calendar.
const LocalCalendar berlin("Europe/Berlin");

Date local(int hour, int minute = 0, int second = 0) { return berlin.date(2026, 3, 10, hour, minute, second); }
// The end is the following midnight and lies outside the day, as KeepsWhatLiesInTheDay checks.
const DateInterval day{local(0), berlin.date(2026, 3, 11)};

DayEvent moment(Date at, DayEvent::Kind kind) { return {at, std::nullopt, std::move(kind)}; }
DayEvent span(Date start, Date end, DayEvent::Kind kind) { return {start, end, std::move(kind)}; }

// Point i starts i buckets after the start, so with 900-second buckets from 9:00 the third point
// lies at 9:30. Both numbers of a point get the same average.
std::vector<SeriesPoint> series(Date start, double bucket, std::vector<double> averages) {
  std::vector<SeriesPoint> out;
  for (std::size_t i = 0; i < averages.size(); ++i)
    out.push_back({start + ReferenceClock::duration(bucket * static_cast<double>(i)), averages[i], averages[i]});
  return out;
}

Alert alert(Date at, std::string title, std::string app) {
  Alert a;
  a.firedAt = at;
  a.title = std::move(title);
  a.app = AppIdentity{app, app, std::nullopt, "", AppIdentity::Kind::app};
  return a;
}

// A hang is reported through the same record; in the story it becomes a Crash whose flag is true.
CrashReport crash(Date at, std::string app, CrashReport::Kind kind = CrashReport::Kind::crash) {
  CrashReport c;
  c.at = at;
  c.appName = std::move(app);
  c.kind = kind;
  return c;
}

TEST(DayEvent, IdsAndMetrics) {
  using C = SlowSpell::Cause;
  // Midnight UTC on 10 March 2026, a whole second, so the ids below show how a time without a
  // fraction is written.
  const Date t = ReferenceClock::fromUnixSeconds(1773100800);
  // An id is the start in Unix seconds, a colon and the kind with its values. A whole second keeps
  // its \".0\" and a missing value is spelled nil, so a change of formatting changes ids.
  EXPECT_EQ(moment(t, DayEvent::Sleep{}).id(), "1773100800.0:sleep");
  EXPECT_EQ(moment(t + ReferenceClock::duration(0.25), DayEvent::Busy{72.5}).id(), "1773100800.25:busy(peak: 72.5)");
  EXPECT_EQ(moment(t, DayEvent::Wake{WakeCause::lid}).id(), "1773100800.0:wake(lid)");
  EXPECT_EQ(moment(t, DayEvent::PluggedIn{}).id(), "1773100800.0:pluggedIn(level: nil)");
  // The end plays no part in the id.
  EXPECT_EQ(span(t, t + ReferenceClock::duration(60), DayEvent::Download{3e9}).id(),
            span(t, t + ReferenceClock::duration(120), DayEvent::Download{3e9}).id());

  // The first cause listed decides the metric, which makes the order of causes matter. Without any
  // cause a slowdown falls back to the processor, while a download has no metric at all.
  EXPECT_EQ(moment(t, DayEvent::Slowdown{{C::memory, C::cpu}}).appMetric(), Metric::memory);
  EXPECT_EQ(moment(t, DayEvent::Slowdown{{C::cpu, C::memory}}).appMetric(), Metric::cpu);
  EXPECT_EQ(moment(t, DayEvent::Slowdown{}).appMetric(), Metric::cpu);
  EXPECT_EQ(moment(t, DayEvent::Busy{60}).appMetric(), Metric::cpu);
  EXPECT_EQ(moment(t, DayEvent::Download{1}).appMetric(), std::nullopt);

  // Codes use snake case where the id text uses camel case: plugged_in here, pluggedIn in the id
  // above.
  EXPECT_EQ(code(DayEvent::Kind{DayEvent::PluggedIn{}}), "plugged_in");
  EXPECT_EQ(code(DayEvent::Kind{DayEvent::Sensor{}}), "sensor");

  // The quotes inside the text must survive escaping on the way out and back.
  const HistoryNote note{UUID::random(), t, "deploy \"v2\""};
  EXPECT_EQ(json::decodeText<HistoryNote>(json::encodeText(note)), note);
  // A note stored without an id is refused as a whole instead of being given a new one.
  EXPECT_FALSE(json::decodeText<HistoryNote>(R"({"at":1,"text":"no id"})"));
  const HistoryNote fixed{*UUID::parse("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0"), t, "deploy"};
  // Pins the key order and the time base: times are stored as seconds since the start of 2001, so
  // 1773100800 - 978307200 gives 794793600.
  EXPECT_EQ(json::encodeText(fixed), R"({"id":"0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0","at":794793600,"text":"deploy"})");
}

TEST(DayStory, OrdersByStartThenId) {
  DayStoryInputs in(day, 900);
  const UUID noteID = UUID::random();
  // Deliberately out of time order. A wake without a reason gives a plain Wake, while a reason
  // that matches no known cause gives WakeCause::other.
  in.power = {{local(22), PowerEvent::Kind::sleep, std::nullopt},
              {local(8), PowerEvent::Kind::wake, std::nullopt},
              {local(12), PowerEvent::Kind::wake, "Wake reason: banana"}};
  in.crashes = {crash(local(22), "Mail"), crash(local(13), "Xcode", CrashReport::Kind::hang)};
  in.notes = {{noteID, local(8), "coffee"}};
  const auto events = DayStory::events(in, berlin);
  const std::vector<DayEvent> expected{
      moment(local(8), DayEvent::Note{noteID, "coffee"}),  moment(local(8), DayEvent::Wake{}),
      moment(local(12), DayEvent::Wake{WakeCause::other}), moment(local(13), DayEvent::Crash{"Xcode", true}),
      moment(local(22), DayEvent::Crash{"Mail", false}),   moment(local(22), DayEvent::Sleep{}),
  };
  // Two pairs share a start, so the id decides. After equal seconds comes the name of the kind,
  // which puts note before wake at 8:00 and crash before sleep at 22:00; the random note id has no
  // influence.
  EXPECT_EQ(events, expected);
}

TEST(DayStory, KeepsWhatLiesInTheDay) {
  DayStoryInputs empty(day, 900);
  EXPECT_TRUE(DayStory::events(empty, berlin).empty());

  DayStoryInputs in(day, 900);
  // The wake sits exactly on the start and stays; everything placed exactly on the end belongs to
  // the next day and drops out.
  in.power = {{day.start, PowerEvent::Kind::wake, std::nullopt}, {day.end, PowerEvent::Kind::sleep, std::nullopt}};
  in.crashes = {crash(day.end, "Mail")};
  in.notes = {{UUID::random(), day.end, "late"}};
  in.alerts = {alert(day.end, "Late", "a")};
  EXPECT_EQ(DayStory::events(in, berlin), (std::vector<DayEvent>{moment(day.start, DayEvent::Wake{})}));

  // With start and end equal, even the wake at the start is outside, because the end is excluded.
  in.day = {day.start, day.start};
  EXPECT_TRUE(DayStory::events(in, berlin).empty());
}

TEST(DayStory, AlertsCollapseByExactTitle) {
  DayStoryInputs in(day, 900);
  // Given out of order, so the earliest has to be found by time. The three equal titles become one
  // event at 9:00 with app a and a count of 3; the lower-case title differs and stays an event of
  // its own.
  in.alerts = {alert(local(11), "High CPU", "c"), alert(local(9), "High CPU", "a"), alert(local(10), "High CPU", "b"),
               alert(local(10), "high cpu", "d")};
  const auto events = DayStory::events(in, berlin);
  ASSERT_EQ(events.size(), 2u);
  const auto& first = std::get<DayEvent::AlertFired>(events[0].kind);
  EXPECT_EQ(events[0].start, local(9));
  EXPECT_EQ(first.title, "High CPU");
  EXPECT_EQ(first.app.id, "a");
  EXPECT_EQ(first.count, 3);
  EXPECT_EQ(std::get<DayEvent::AlertFired>(events[1].kind).count, 1);
}

TEST(DayStory, AgentStretchesStartInTheDay) {
  DayStoryInputs in(day, 900);
  // The row from 23:45 the evening before is dropped, not clipped. The other three touch one
  // another and join: the last starts at 0:30 and lasts 15 minutes, hence the end at 0:45.
  for (Date start : {berlin.date(2026, 3, 9, 23, 45), local(0), local(0, 15), local(0, 30)})
    in.agents.push_back(AgentUsage{start, "Claude Code", "web", 15, 0, 0});
  EXPECT_EQ(DayStory::events(in, berlin),
            (std::vector<DayEvent>{span(local(0), local(0, 45), DayEvent::Agent{"Claude Code", "web"})}));
}

TEST(DayStory, SeriesSpansAndSlowSpellsInTheStory) {
  // Today at 14:35: a busy run whose last bucket starts at 14:30 ends at
  // 14:45; a slow spell earlier in the day hides the busy time under it.
  DayStoryInputs in({day.start, local(14, 35)}, 900);
  in.cpu = series(local(13, 30), 900, {60, 70, 55, 65, 60});
  // Appended after the afternoon points, so the series is not in time order; the events must come
  // out sorted all the same.
  for (auto& p : series(local(10), 900, {90, 90})) in.cpu.push_back(p);
  // The step from 0 to 1 at 14:15 is the unplugging. Its level of 40 comes from the one reading
  // there is, although that lies hours later.
  in.onBattery = series(local(14), 900, {0, 1});
  in.onBattery.push_back({local(23), 1, 1});  // outside the cut-back day
  in.batteryLevel = {{local(20), 40, 40}};    // levels may lie anywhere
  const auto events = DayStory::events(in, berlin);
  const std::vector<DayEvent> expected{
      span(local(10), local(10, 30), DayEvent::Slowdown{{SlowSpell::Cause::cpu}}),
      span(local(13, 30), local(14, 45), DayEvent::Busy{70}),
      moment(local(14, 15), DayEvent::Unplugged{40}),
  };
  EXPECT_EQ(events, expected);
}

TEST(DayStorySpans, BusyRuns) {
  struct Case {
    const char* what;
    std::vector<double> averages;
    std::vector<std::pair<int, double>> runs;  // length in buckets, peak
  };
  // A run needs two busy buckets, and a bridged quiet one counts towards its length: 60, 10, 75 is
  // three buckets long. With two quiet buckets between them, 60 and 75 stand alone and are each
  // too short.
  const Case cases[] = {
      {"one busy bucket", {80}, {}},
      {"two busy buckets, exactly 50 counts", {50, 60}, {{2, 60}}},
      {"one quiet bucket is bridged", {60, 10, 75}, {{3, 75}}},
      {"two quiet buckets split", {60, 10, 10, 75}, {}},
  };
  for (const auto& c : cases) {
    const auto events = DayStory::busyEvents(series(local(9), 900, c.averages), {}, 900);
    ASSERT_EQ(events.size(), c.runs.size()) << c.what;
    for (std::size_t i = 0; i < events.size(); ++i) {
      // Measured from the start of the first bucket to the end of the last, so two buckets last
      // 1,800 seconds, not 900.
      EXPECT_EQ(*events[i].end - events[i].start, ReferenceClock::duration(900.0 * c.runs[i].first)) << c.what;
      EXPECT_EQ(std::get<DayEvent::Busy>(events[i].kind).peak, c.runs[i].second) << c.what;
    }
  }
  // Busy from 9:00 to 9:30. A spell that begins at 9:30 merely touches the run and leaves it
  // alone; five minutes inside it remove the whole run, not just the part covered.
  const auto cpu = series(local(9), 900, {60, 60});
  auto spell = [](Date s, Date e) { return SlowSpell{s, e, {SlowSpell::Cause::cpu}, 90, 0}; };
  EXPECT_EQ(DayStory::busyEvents(cpu, {spell(local(9, 30), local(10))}, 900).size(), 1u);  // touching
  EXPECT_TRUE(DayStory::busyEvents(cpu, {spell(local(9, 20), local(9, 25))}, 900).empty());
}

TEST(DayStorySpans, BatteryChanges) {
  // Changes are dated by the first reading of the new state: the third point at 9:30 and the fifth
  // at 10:00. Without levels the events carry none.
  const auto events = DayStory::batteryEvents(series(local(9), 900, {0, 0, 1, 1, 0}), {});
  EXPECT_EQ(events, (std::vector<DayEvent>{moment(local(9, 30), DayEvent::Unplugged{}),
                                           moment(local(10), DayEvent::PluggedIn{})}));
  // 0.5 counts as on battery; the nearest level wins, the first on a tie.
  const auto levels = std::vector<SeriesPoint>{{local(8), 90, 90}, {local(9, 30), 70, 70}, {local(8, 30), 80, 80}};
  // The change is at 8:15, with the levels of 8:00 and 8:30 both 15 minutes away, so the earlier
  // 90 is taken.
  EXPECT_EQ(DayStory::batteryEvents(series(local(8), 900, {0, 0.5}), levels),
            (std::vector<DayEvent>{moment(local(8, 15), DayEvent::Unplugged{90})}));
  // A first reading on battery has nothing before it to differ from, so it is no unplugging.
  EXPECT_TRUE(DayStory::batteryEvents(series(local(8), 900, {1}), levels).empty());
}

TEST(DayStorySpans, BigDownloads) {
  // One point per hour at a quarter past, holding the hour's bytes (one-second buckets keep the sums exact).
  auto hours = [](std::vector<double> gigabytes) {
    std::vector<SeriesPoint> out;
    // The quarter past shows that events are widened to whole clock hours: a point at 9:15 yields
    // 9:00 to 10:00.
    for (std::size_t i = 0; i < gigabytes.size(); ++i)
      out.push_back({local(9 + static_cast<int>(i), 15), gigabytes[i] * 1e9, 0});
    return out;
  };
  EXPECT_EQ(DayStory::downloadEvents(hours({2.5, 3}), 1, berlin),
            (std::vector<DayEvent>{span(local(9), local(11), DayEvent::Download{5.5e9})}));
  // An hour needs 2 GB, and exactly 2 is enough. The 1.9 GB hour falls short, splits the run and
  // is left out of both sums.
  EXPECT_EQ(DayStory::downloadEvents(hours({2.5, 1.9, 2}), 1, berlin),
            (std::vector<DayEvent>{span(local(9), local(10), DayEvent::Download{2.5e9}),
                                   span(local(11), local(12), DayEvent::Download{2e9})}));
  // Each hour is judged by itself: 4.5 GB over three hours yields nothing because no single hour
  // reaches 2 GB.
  EXPECT_TRUE(DayStory::downloadEvents(hours({1.5, 1.5, 1.5}), 1, berlin).empty());
  // Two points of one hour add up.
  EXPECT_EQ(DayStory::downloadEvents({{local(9), 1e9, 0}, {local(9, 45), 1e9, 0}}, 1, berlin).size(), 1u);
}

TEST(DayStorySpans, NetworkSessions) {
  using K = NetworkKind;
  auto change = [](Date at, K kind) { return NetworkChange{at, kind, std::nullopt}; };
  EXPECT_TRUE(DayStory::networkEvents({change(local(0), K::wifi)}, day).empty());

  // Ethernet holds 23 of the 24 hours and gets no event; only the hour on the VPN is told.
  const auto mostlyWired = DayStory::networkEvents(
      {change(local(0), K::ethernet), change(local(10), K::vpn), change(local(11), K::ethernet)}, day);
  EXPECT_EQ(mostlyWired, (std::vector<DayEvent>{span(local(10), local(11), DayEvent::Network{K::vpn})}));

  // Being offline for 59 seconds at 8:00 is too short, and the five minutes from 9:00 lead into
  // sleep, so neither appears. The two minutes at noon do. The hotspot has no later change and
  // runs to the end of the day.
  const auto events = DayStory::networkEvents(
      {change(local(0), K::wifi), change(local(8), K::offline), change(local(8, 0, 59), K::wifi),
       change(local(9), K::offline), change(local(9, 5), K::asleep), change(local(10), K::wifi),
       change(local(12), K::offline), change(local(12, 2), K::wifi), change(local(20), K::hotspot)},
      day);
  EXPECT_EQ(events, (std::vector<DayEvent>{span(local(12), local(12, 2), DayEvent::Network{K::offline}),
                                           span(local(20), day.end, DayEvent::Network{K::hotspot})}));
}

TEST(DayStorySpans, SensorMoments) {
  using S = PrivacySensor;
  auto use = [](Date at, std::set<SensorUse> active) { return SensorChange{at, std::move(active)}; };
  const SensorUse screen{S::screen, "rec"}, camera{S::camera, "cam"}, mic{S::microphone, "rec"};
  // The screen must be in use for a full minute, while one second of camera is already enough.
  EXPECT_TRUE(DayStory::sensorEvents({use(local(9), {screen}), use(local(9, 0, 59), {})}, day).empty());
  EXPECT_EQ(DayStory::sensorEvents({use(local(9), {screen}), use(local(9, 1), {})}, day).size(), 1u);
  EXPECT_EQ(DayStory::sensorEvents({use(local(9), {camera}), use(local(9, 0, 1), {})}, day).size(), 1u);
  // Five seconds would be too short for the screen alone, but the microphone used with it by the
  // same app carries both into one event.
  EXPECT_EQ(
      DayStory::sensorEvents({use(local(9), {screen, mic}), use(local(9, 0, 5), {})}, day),
      (std::vector<DayEvent>{span(local(9), local(9, 0, 5), DayEvent::Sensor{{S::microphone, S::screen}, "rec"})}));
  // Use that has not stopped keeps an open end, unlike a network session, which is closed at the
  // end of the day.
  const auto running = DayStory::sensorEvents({use(local(9), {camera})}, day);
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].end, std::nullopt);
}

}  // namespace day_story_tests
}  // namespace ombrelith::core
