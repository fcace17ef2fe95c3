/*
 * Checks when the system checks run, how often they renew their costly inputs, and which facts a
 * pass leaves out. ManualRun supplies both the timing and the sources, and the two share its clock
 * and pass counter: a wait moves the clock on by the time asked for, and a pass moves it on by the
 * time it is meant to take. Hours of schedule thus run without sleeping, and the recorded times
 * can be compared exactly.
 */
#include <gtest/gtest.h>

#include "App/SystemChecks.h"
#include "Core/Foundation/Clock.h"

namespace ombrelith::app {
namespace system_checks_tests {

// A clock moved only by the waits and by the passes themselves; it stops the
// run after a number of passes.
struct ManualRun {
  core::ManualClock clock{core::dateFromReference(800'000'000)};
  std::vector<double> waits;      // seconds asked for
  std::vector<double> passTimes;  // seconds after the start
  std::vector<double> renewals;   // seconds after the start
  int passesLeft = 3;
  double passTakes = 7;

  double since() const { return core::referenceSeconds(clock.now()) - 800'000'000; }

  // The closures here and in sources() capture this, so the ManualRun must outlive the
  // SystemChecks made from it and must not be moved.
  SystemChecks::Timing timing() {
    return {[this] { return clock.now(); },
            [this](core::Duration duration, std::stop_token) {
              waits.push_back(std::chrono::duration<double>(duration).count());
              clock.advance(duration);
              // Answering false ends the run. The wait is recorded before this answer, so a run
              // always shows one more wait than it has passes.
              return passesLeft > 0;
            }};
  }

  SystemCheckSources sources(bool simulated) {
    SystemCheckSources s;
    s.isSimulated = simulated;
    s.usualPeakMemory = [this](core::Date) {
      renewals.push_back(since());
      return std::map<std::string, double>{};
    };
    s.evaluateSystemRules = [this](const alerts::SystemAlertInputs&, core::Date now) {
      // Notes the time the pass was given before the clock moves on, so passTimes holds when
      // passes start, not when they end.
      passTimes.push_back(core::referenceSeconds(now) - 800'000'000);
      clock.advance(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(passTakes)));
      --passesLeft;
    };
    return s;
  }
};

TEST(SystemChecks, FirstPassAfterTwentySecondsThenSixHundredAfterEachPassEnds) {
  ManualRun run;
  SystemChecks checks(run.sources(false), run.timing(), core::LocalCalendar("UTC"));
  checks.run({});
  // With passes of 7 seconds, the first starts at 20 and ends at 27, the second starts at 27 + 600
  // = 627 and ends at 634, and the third starts at 1234. The fourth wait is the one that stops the
  // run.
  EXPECT_EQ(run.waits, (std::vector<double>{20, 600, 600, 600}));
  EXPECT_EQ(run.passTimes, (std::vector<double>{20, 627, 1234}));
}

TEST(SystemChecks, RenewsTheMemoryBaselineHourlyAndTheForecastAfterSixHours) {
  ManualRun run;
  run.passesLeft = 8;
  // Passes that take no time keep the starts exactly 600 seconds apart, so the hour after the
  // first pass falls exactly on a pass.
  run.passTakes = 0;
  int forecasts = 0;
  auto sources = run.sources(false);
  sources.dailyDiskFree = [&forecasts] {
    ++forecasts;
    return std::vector<core::DayValue>{};
  };
  SystemChecks checks(std::move(sources), run.timing(), core::LocalCalendar("UTC"));
  checks.run({});
  // Passes at 20, 620, ..., 4220: the baseline again at 3620, one hour after 20.
  EXPECT_EQ(run.renewals, (std::vector<double>{20, 3620}));
  // The last pass comes 4200 seconds after the first, well short of the 21600 in six hours, so the
  // first forecast is still in use.
  EXPECT_EQ(forecasts, 1);
}

TEST(SystemChecks, DemonstrationPassLeavesLiveOnlyFactsAlone) {
  ManualRun run;
  bool desk = false, startup = false, software = false;
  auto sources = run.sources(true);
  sources.recordDeskSample = [&desk](core::Date) { desk = true; };
  sources.startupAdditions = [&startup] {
    startup = true;
    return std::vector<core::StartupAddition>{};
  };
  sources.urgentSoftware = [&software](core::Date) {
    software = true;
    return std::vector<alerts::SoftwareAttention>{};
  };
  SystemChecks checks(std::move(sources), run.timing(), core::LocalCalendar("UTC"));
  // Calls one pass directly, without the waits of run, and looks at the inputs it returns.
  auto inputs = checks.pass();
  EXPECT_FALSE(desk || startup || software);
  EXPECT_EQ(inputs.diskName, alerts::SystemAlertInputs::defaultDiskName);
  EXPECT_EQ(inputs.diskFreeBytes, std::nullopt);
}

TEST(SystemChecks, StayAwakeInTheNightLeavesOvernightUnjudged) {
  ManualRun run;
  auto sources = run.sources(false);
  sources.awakeOvernight = [](core::Date) { return std::optional<bool>(true); };
  sources.stayAwakeWasOn = [](core::Date, core::Date, core::Date) { return true; };
  // Passed without std::move, unlike in the tests above, because the same sources are altered and
  // used again for the second instance.
  SystemChecks kept(sources, run.timing(), core::LocalCalendar("UTC"));
  // The result is none rather than false: a night with stay-awake on gives no verdict, while the
  // same night without it reports true below.
  EXPECT_EQ(kept.pass().awakeOvernight, std::nullopt);
  sources.stayAwakeWasOn = [](core::Date, core::Date, core::Date) { return false; };
  SystemChecks judged(sources, run.timing(), core::LocalCalendar("UTC"));
  EXPECT_EQ(judged.pass().awakeOvernight, true);
}

}  // namespace system_checks_tests
}  // namespace ombrelith::app
