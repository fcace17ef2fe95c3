/*
 * Checks the running count of hot minutes and the choice of the app to name beside it. A HeatWatch
 * keeps state between calls: every call to record adds a sample and returns the total for the last
 * ten minutes, so the order and the times of the calls matter. The busiest app is read from a
 * single snapshot and needs no such history.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/Devices/HeatWatch.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::core {
namespace heat_watch_tests {

using P = ThermalPressure;

Date t(double seconds) { return dateFromReference(800'000'000 + seconds); }

// A sample counts only for the time that follows it, so even critical pressure gives 0 at first.
TEST(HeatWatch, FirstCallCountsNothing) {
  for (auto p : {std::optional<P>{}, std::optional<P>{P::critical}}) {
    HeatWatch w;
    EXPECT_EQ(w.record(p, t(0)), 0);
  }
}

// One sample per second for twenty minutes. At 600 the samples from 0 to 599 add one second each,
// which makes 10 minutes; from then on old samples leave as new ones arrive.
TEST(HeatWatch, TenMinutesOfSeriousPressureGiveTenMinutesAtMost) {
  HeatWatch w;
  double minutes = 0;
  for (int s = 0; s <= 1200; ++s) {
    minutes = w.record(P::serious, t(s));
    EXPECT_LE(minutes, 10.0) << s;
    if (s == 600) {
      EXPECT_DOUBLE_EQ(minutes, 10.0);
    }
  }
  EXPECT_DOUBLE_EQ(minutes, 10.0);
}

TEST(HeatWatch, EachSampleCountsTheTimeToTheNextUpToAMinute) {
  struct Step {
    std::optional<P> pressure;
    double at;
    double minutes;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  // The last number is the total after that step, not what the step added. At 50 the second case
  // has 30 + 20 seconds. In the window case the sample from 0 still counts at 600 and is gone at
  // 601. After the clock went back, only the sample at 50 counts, for 30 seconds.
  const Case cases[] = {
      {"a hot sample then a 5-minute pause counts 1 minute", {{P::serious, 0, 0}, {P::nominal, 300, 1}}},
      {"the newest hot sample counts up to now, the new one nothing",
       {{P::critical, 0, 0}, {P::critical, 30, 0.5}, {P::nominal, 50, 50.0 / 60}}},
      {"fair and absent pressure never count", {{P::fair, 0, 0}, {std::nullopt, 30, 0}, {P::nominal, 60, 0}}},
      {"samples older than the window drop out",
       {{P::serious, 0, 0}, {P::nominal, 60, 1}, {P::nominal, 600, 1}, {P::nominal, 601, 0}}},
      {"a sample after now (the clock went back) drops out",
       {{P::serious, 100, 0}, {P::serious, 50, 0}, {P::nominal, 80, 0.5}}},
  };
  for (const auto& c : cases) {
    HeatWatch w;
    for (const auto& s : c.steps) EXPECT_DOUBLE_EQ(w.record(s.pressure, t(s.at)), s.minutes) << c.what << " @" << s.at;
  }
}

AppAggregate app(const std::string& name, AppIdentity::Kind kind, double cpu) {
  AppAggregate a;
  a.app = AppIdentity{name, name, std::nullopt, name, kind};
  a.cpuPercent = cpu;
  return a;
}

TEST(HeatWatch, BusiestNamesTheAppWithTheMostProcessorUse) {
  using K = AppIdentity::Kind;
  struct Case {
    const char* what;
    std::vector<AppAggregate> apps;
    std::optional<std::string> expected;
  };
  // The value that is not a number comes first on purpose: a plain "greater than" search would
  // start with it and stay there, as no comparison with it is true.
  const Case cases[] = {
      {"no apps", {}, std::nullopt},
      {"only terminal, system and other",
       {app("zsh", K::terminal, 90), app("kernel", K::system, 80), app("x", K::other, 70)},
       std::nullopt},
      {"a terminal using more is passed over",
       {app("Terminal", K::terminal, 95), app("Safari", K::app, 20), app("Mail", K::app, 30)},
       "Mail"},
      {"the first among equals", {app("A", K::app, 30), app("B", K::app, 30)}, "A"},
      {"not a number ranks lowest", {app("N", K::app, NAN), app("B", K::app, 1)}, "B"},
  };
  for (const auto& c : cases) {
    Snapshot s;
    s.apps = c.apps;
    EXPECT_EQ(HeatWatch::busiest(s), c.expected) << c.what;
  }
}

}  // namespace heat_watch_tests
}  // namespace ombrelith::core
