/*
 * Checks which app launches are recorded and how time in front of the user is cut into spans.
 * Nothing waits on real time: a test sets a manual clock and a scripted desktop, calls the
 * recorder as the application would, and reads the rows out of the fake history. The clock has to
 * be moved before the recorder is called, since spans open and close at the time it shows. The
 * recorders get their store through a callback, which lets a test take the store away midway.
 */
#include <gtest/gtest.h>

#include "FakeHistory.h"
#include "Recorders/FocusRecorder.h"
#include "Recorders/LaunchRecorder.h"

namespace ombrelith::recorders {
namespace launch_focus_recorder_tests {

core::Date frontAt(double seconds) { return core::dateFromReference(800'000'000 + seconds); }

RunningApp desktopApp(const char* id, std::optional<core::Date> launched = std::nullopt) {
  return {100, std::string(id), std::string("Name of ") + id, std::string("/usr/share/applications/") + id + ".desktop",
          launched};
}

// The delay is the clock's time less the app's launch date: launched at 880 with the clock at 1000
// gives 120, the longest still kept. A delay of exactly zero is refused, like a launch date ahead
// of the clock. The uptime limit includes its edge, so 300 s passes and 299 s does not.
TEST(LaunchRecorder, KeepsLaunchesOfZeroToTwoMinutesAfterFiveMinutesOfUptime) {
  struct Case {
    const char* name;
    double delay, uptime;
    bool kept;
  };
  const Case cases[] = {
      {"120 s", 120, 1000, true},  {"120.5 s", 120.5, 1000, false}, {"no delay", 0, 1000, false},
      {"up 299 s", 5, 299, false}, {"up 300 s", 5, 300, true},      {"launch after now", -1, 1000, false},
  };
  for (const auto& c : cases) {
    core::ManualClock clock(frontAt(1000));
    auto history = std::make_shared<testing::FakeHistory>();
    LaunchRecorder recorder([&] { return history; }, [&] { return c.uptime; }, clock);
    EXPECT_EQ(recorder.launched(desktopApp("org.gnome.Calculator", frontAt(1000 - c.delay))), c.kept) << c.name;
    EXPECT_EQ(history->launchesSaved.size(), c.kept ? 1u : 0u) << c.name;
  }
}

TEST(LaunchRecorder, NeedsABundleIdentifierALaunchDateAndAStore) {
  core::ManualClock clock(frontAt(1000));
  auto history = std::make_shared<testing::FakeHistory>();
  // A second pointer, so that the recorder's store can be taken away later while history still
  // lets the test count the rows.
  std::shared_ptr<core::HistoryStore> provided = history;
  LaunchRecorder recorder([&] { return provided; }, [] { return 5000.0; }, clock);
  auto bare = desktopApp("x", frontAt(990));
  bare.bundleID.reset();
  EXPECT_FALSE(recorder.launched(bare));
  EXPECT_FALSE(recorder.launched(desktopApp("org.gnome.Calculator")));
  auto nameless = desktopApp("org.gnome.Calculator", frontAt(990));
  nameless.name.reset();
  // A missing name does not stop the launch: the identifier is saved in its place, and the delay
  // is 1000 - 990 = 10 s.
  EXPECT_TRUE(recorder.launched(nameless));
  EXPECT_EQ(history->launchesSaved.at(0),
            (core::AppLaunch{frontAt(990), "org.gnome.Calculator", "org.gnome.Calculator", 10}));
  provided = nullptr;  // the demonstration mode
  EXPECT_FALSE(recorder.launched(desktopApp("org.gnome.Calculator", frontAt(990))));
  EXPECT_EQ(history->launchesSaved.size(), 1u);
}

class ScriptedDesktop final : public DesktopActivity {
 public:
  // Set by the test between calls. An empty value stands for no app in front.
  std::optional<RunningApp> front;
  std::optional<double> idle = 0;
  bool isAvailable() const override { return true; }
  std::optional<RunningApp> frontmost() override { return front; }
  std::optional<double> idleSeconds() override { return idle; }
  Changes poll() override { return {}; }
};

struct FocusFixture {
  ScriptedDesktop desktop;
  core::ManualClock clock{frontAt(0)};
  std::shared_ptr<testing::FakeHistory> history = std::make_shared<testing::FakeHistory>();
  bool recording = true;
  // Declared after the desktop, clock and history because members are built in order and the
  // recorder is given the first two at once. The callback spells out its return type since nullptr
  // and the fake's pointer would deduce to different types.
  FocusRecorder recorder{desktop,
                         [this]() -> std::shared_ptr<core::HistoryStore> {
                           if (!recording) return nullptr;
                           return history;
                         },
                         clock};
  void at(double seconds) { clock.set(frontAt(seconds)); }
  // The clock moves first, so the old span ends and the new one starts at this moment. The desktop
  // is updated as well as the recorder, because idle checks and resume() ask the desktop which app
  // is in front.
  void activate(double seconds, const char* id) {
    at(seconds);
    desktop.front = desktopApp(id);
    recorder.begin(desktop.front);
  }
  using Spans = std::vector<testing::FakeHistory::SavedSpan>;
  static testing::FakeHistory::SavedSpan span(const char* app, double start, double end) {
    return {app, 800'000'000 + start, 800'000'000 + end};
  }
};

TEST(FocusRecorder, SpansUnderFiveSecondsAreDropped) {
  FocusFixture f;
  f.desktop.front = desktopApp("firefox");
  f.recorder.start();
  f.activate(3, "code");     // firefox 3 s: dropped
  f.activate(6, "firefox");  // code 3 s: dropped
  f.activate(12, "code");    // firefox 6 s
  f.activate(17, "code");    // code again, 5 s: kept; the same app starts a new span
  // The span open since 17 is 4 s long here, so flush() closes it without saving it.
  f.at(21);
  f.recorder.flush();  // 4 s at quit: dropped
  EXPECT_EQ(f.history->spansSaved, (FocusFixture::Spans{f.span("firefox", 6, 12), f.span("code", 12, 17)}));
  EXPECT_FALSE(f.recorder.current());
}

TEST(FocusRecorder, IdleEndsTheSpanAtTheLastInputAndTheNextCheckReopensIt) {
  FocusFixture f;
  f.desktop.front = desktopApp("firefox");
  f.recorder.start();
  f.at(60);
  f.desktop.idle = 40;
  f.recorder.checkIdle();  // input 40 s ago: the span goes on
  ASSERT_TRUE(f.recorder.current());
  // The last input was at 420 - 310 = 110, so the span ends there and not at 420. Its start is
  // still 0, so it replaces any row the check at 60 wrote.
  f.at(420);
  f.desktop.idle = 310;
  f.recorder.checkIdle();
  EXPECT_EQ(f.history->spansSaved, (FocusFixture::Spans{f.span("firefox", 0, 110)}));
  EXPECT_FALSE(f.recorder.current());
  f.at(480);
  f.desktop.idle = 2;  // input came back at 478: the span begins at this check
  f.recorder.checkIdle();
  ASSERT_TRUE(f.recorder.current());
  EXPECT_EQ(f.recorder.current()->since, frontAt(480));
}

// One app in front for twelve minutes: every minute's check writes the span
// as it stands, so the history holds those minutes before the span closes.
TEST(FocusRecorder, TheOpenSpanIsWrittenAtEachCheck) {
  FocusFixture f;
  f.desktop.front = desktopApp("org.gnome.Terminal");
  f.recorder.start();
  for (int minute = 1; minute <= 12; ++minute) {
    f.at(60.0 * minute);
    f.recorder.checkIdle();
  }
  // Twelve checks leave one row because each write has the same start, 0, and replaces the one
  // before. The switch at 750 then moves the end of that same row from 720 to 750.
  EXPECT_EQ(f.history->spansSaved, (FocusFixture::Spans{f.span("org.gnome.Terminal", 0, 720)}));
  ASSERT_TRUE(f.recorder.current());  // still open
  f.activate(750, "firefox");
  EXPECT_EQ(f.history->spansSaved, (FocusFixture::Spans{f.span("org.gnome.Terminal", 0, 750)}));
}

TEST(FocusRecorder, PauseClosesAtOnceAndResumeStartsWithTheAppInFront) {
  FocusFixture f;
  f.activate(0, "firefox");
  f.at(30);
  f.recorder.pause();  // the session locks
  EXPECT_EQ(f.history->spansSaved, (FocusFixture::Spans{f.span("firefox", 0, 30)}));
  f.activate(40, "code");  // while paused nothing opens
  f.recorder.checkIdle();
  EXPECT_FALSE(f.recorder.current());
  f.at(50);
  // The app comes from the desktop, not from the begin() call at 40, which was ignored during the
  // pause.
  f.recorder.resume();
  ASSERT_TRUE(f.recorder.current());
  EXPECT_EQ(f.recorder.current()->app.id, "code");
  EXPECT_EQ(f.recorder.current()->app.name, "Name of code");
  EXPECT_EQ(f.recorder.current()->app.iconKey, "/usr/share/applications/code.desktop");
}

TEST(FocusRecorder, UntrackedAppsAndAMissingStore) {
  FocusFixture f;
  f.desktop.front = RunningApp{7, std::nullopt, std::nullopt, std::nullopt, std::nullopt};  // no desktop entry
  f.recorder.start();
  EXPECT_FALSE(f.recorder.current());
  f.at(60);
  f.desktop.front = desktopApp("firefox");
  f.recorder.checkIdle();  // the timer finds a tracked app in front
  ASSERT_TRUE(f.recorder.current());
  // The callback now returns null. The firefox span from 60 to 100 is long enough to keep but has
  // nowhere to go, while tracking moves on to the next app.
  f.recording = false;  // the preference is off: tracked, then dropped
  f.activate(100, "code");
  EXPECT_TRUE(f.history->spansSaved.empty());
  EXPECT_EQ(f.recorder.current()->app.id, "code");
}

}  // namespace launch_focus_recorder_tests
}  // namespace ombrelith::recorders
