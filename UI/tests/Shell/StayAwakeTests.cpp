#include <gtest/gtest.h>

#include <QMenu>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Testing/FakeBusService.h"
#include "Testing/LogCapture.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"
#include "UI/Shell/KeepAwakeModel.h"
#include "UI/Shell/StayAwakeMenus.h"

namespace ombrelith::ui {
namespace stay_awake_tests {

using namespace std::chrono_literals;
using Power = core::BatteryStats::PowerSource;

const core::Date startOfTest = core::dateFromReference(800'000'000);

core::Date later(core::Date from, core::Duration by) {
  return from + std::chrono::duration_cast<core::ReferenceClock::duration>(by);
}

// Hands out numbered locks and remembers which are still held.
class CountingKeeper final : public KeepAwakeModel::Keeper {
 public:
  std::expected<std::unique_ptr<KeepAwakeModel::Hold>, KeepAwakeModel::Refusal> hold(bool display) override {
    if (refusing) return std::unexpected(KeepAwakeModel::Refusal{EACCES, "refused"});
    displayAsked.push_back(display);
    held.insert(static_cast<int>(displayAsked.size()));
    return std::make_unique<Lock>(*this, static_cast<int>(displayAsked.size()));
  }
  bool refusing = false;
  std::vector<bool> displayAsked;  // one entry per lock given
  std::set<int> held;              // numbers of the locks still held, from 1

 private:
  struct Lock final : KeepAwakeModel::Hold {
    Lock(CountingKeeper& keeper, int number) : keeper(keeper), number(number) {}
    ~Lock() override { keeper.held.erase(number); }
    CountingKeeper& keeper;
    int number;
  };
};

// The continuous clock's timer, moved by hand together with the wall clock.
class HandTimer {
 public:
  explicit HandTimer(core::ManualClock& clock) : clock_(clock) {}
  KeepAwakeModel::WatchTimer timer() {
    return [this](core::Duration delay, std::function<void()> tick) {
      pending_.emplace_back(later(clock_.now(), delay), std::move(tick));
    };
  }
  // Runs every tick due within `span`, in order, each at its own time.
  void advance(core::Duration span) {
    const core::Date target = later(clock_.now(), span);
    for (;;) {
      auto next = std::ranges::min_element(pending_, {}, &Pending::first);
      if (next == pending_.end() || next->first > target) break;
      auto [due, tick] = std::move(*next);
      pending_.erase(next);
      clock_.set(due);
      tick();
    }
    clock_.set(target);
  }
  std::size_t pendingCount() const { return pending_.size(); }

 private:
  using Pending = std::pair<core::Date, std::function<void()>>;
  core::ManualClock& clock_;
  std::vector<Pending> pending_;
};

class StayAwakeFixture : public ::testing::Test {
 protected:
  KeepAwakeModel::Services services() {
    return {keeper, hand.timer(), &clock,
            [](core::Date at) { return std::to_string(static_cast<long long>(core::referenceSeconds(at))); }};
  }
  KeepAwakeModel& model() {
    if (!model_) {
      model_.emplace(prefs, services());
      model_->reading = [this] {
        ++readings;
        return current;
      };
      model_->onEnded = [this](const std::string& why) { ended.push_back(why); };
    }
    return *model_;
  }

  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  core::ManualClock clock{startOfTest};
  HandTimer hand{clock};
  std::shared_ptr<CountingKeeper> keeper = std::make_shared<CountingKeeper>();
  KeepAwakeModel::Reading current;
  int readings = 0;
  std::vector<std::string> ended;
  std::optional<KeepAwakeModel> model_;
};

TEST_F(StayAwakeFixture, AnotherDurationWhileOnKeepsTheSpanAndRestartsTheLockAndTheWatch) {
  model().start(1h);
  hand.advance(10s);
  model().start(2h);

  EXPECT_EQ(model().mode(), KeepAwakeModel::Mode(StayAwakeUntil{later(startOfTest, 10s + 2h)}));
  ASSERT_EQ(model().onSpans().size(), 1u);
  EXPECT_EQ(model().onSpans().front(), (StayAwakeSpan{startOfTest, std::nullopt}));
  EXPECT_EQ(keeper->displayAsked.size(), 2u);
  EXPECT_EQ(keeper->held, std::set<int>{2});

  hand.advance(20s);  // the first watch's tick is ignored
  EXPECT_EQ(readings, 0);
  hand.advance(10s);  // 30 s after the second start
  EXPECT_EQ(readings, 1);
  EXPECT_TRUE(model().isOn());
}

TEST_F(StayAwakeFixture, TheWatchEndsStayAwakeOnlyForTheFirstReasonThatHolds) {
  const std::string over = "Stay Awake is over; your computer can sleep again.";
  const std::string low = "Stay Awake stopped because the battery is running low.";
  const std::string hot = "Stay Awake stopped so your computer can cool down.";
  struct Case {
    const char* name;
    std::optional<core::BatteryStats> battery;
    std::optional<core::ThermalPressure> thermal;
    bool timeUp;
    std::optional<std::string> reason;
  };
  const auto power = [](double percent, Power source, bool charging = false) {
    core::BatteryStats b;
    b.percent = percent;
    b.source = source;
    b.isCharging = charging;
    return b;
  };
  const Case cases[] = {
      {"on battery at exactly 10 %", power(10, Power::battery), {}, false, low},
      {"on battery at 10.5 %", power(10.5, Power::battery), {}, false, std::nullopt},
      {"charging on the adapter at 5 %", power(5, Power::ac, true), {}, false, std::nullopt},
      {"on the adapter at 5 %", power(5, Power::ac), {}, false, std::nullopt},
      {"charge unknown", power(std::nan(""), Power::battery), {}, false, std::nullopt},
      {"no battery, fair", {}, core::ThermalPressure::fair, false, std::nullopt},
      {"serious", {}, core::ThermalPressure::serious, false, hot},
      {"critical", {}, core::ThermalPressure::critical, false, hot},
      {"low battery and hot", power(3, Power::battery), core::ThermalPressure::critical, false, low},
      {"time up and low battery", power(3, Power::battery), core::ThermalPressure::critical, true, over},
      {"time up, nothing else", {}, {}, true, over},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.reset();
    ended.clear();
    current = {c.battery, c.thermal};
    if (c.timeUp)
      model().start(10s);  // over at the first tick, never before it
    else
      model().start(StayAwakeIndefinitely{});
    hand.advance(29s);
    EXPECT_TRUE(model().isOn());
    hand.advance(1s);
    EXPECT_EQ(model().isOn(), !c.reason);
    EXPECT_EQ(model().endedBecause(), c.reason);
    EXPECT_EQ(ended, c.reason ? std::vector<std::string>{*c.reason} : std::vector<std::string>{});
    EXPECT_EQ(model().holdsLock(), !c.reason);
    EXPECT_EQ(model().onSpans().back().end.has_value(), c.reason.has_value());
  }
  EXPECT_TRUE(keeper->held.size() <= 1);  // every other lock was released
}

TEST_F(StayAwakeFixture, AnAutomaticEndIsClearedByTheNextStartButNotByTheDisplayChoice) {
  current.thermal = core::ThermalPressure::serious;
  model().start(StayAwakeIndefinitely{});
  hand.advance(30s);
  ASSERT_TRUE(model().endedBecause());

  model().setKeepsDisplayOn(true);  // off: only saved
  EXPECT_TRUE(model().endedBecause());
  EXPECT_EQ(prefs.boolean(KeepAwakeModel::displayKey), true);
  EXPECT_TRUE(keeper->held.empty());
  EXPECT_EQ(keeper->displayAsked.size(), 1u);

  model().start(1h);
  EXPECT_FALSE(model().endedBecause());
  EXPECT_EQ(keeper->displayAsked.back(), true);
}

TEST_F(StayAwakeFixture, ChangingTheDisplayChoiceWhileOnRetakesTheLockOfTheOtherKind) {
  model().start(StayAwakeIndefinitely{});
  hand.advance(20s);
  model().setKeepsDisplayOn(true);
  EXPECT_EQ(keeper->displayAsked, (std::vector<bool>{false, true}));
  EXPECT_EQ(keeper->held, std::set<int>{2});
  EXPECT_EQ(model().onSpans().size(), 1u);
  EXPECT_EQ(model().mode(), KeepAwakeModel::Mode(StayAwakeIndefinitely{}));

  model().setKeepsDisplayOn(true);  // unchanged: no new lock
  EXPECT_EQ(keeper->displayAsked.size(), 2u);
  hand.advance(10s);  // the watch restarted with the new lock
  EXPECT_EQ(readings, 0);
  hand.advance(20s);
  EXPECT_EQ(readings, 1);
}

TEST_F(StayAwakeFixture, ARefusedLockLeavesStayAwakeOffWithoutAReasonAndSaysSoOnce) {
  testing::LogCapture log("ui", "keepawake");
  keeper->refusing = true;
  std::vector<std::string> refused;
  model().onRefused = [&](const std::string& why) { refused.push_back(why); };
  model().start(2h);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused.front(), "Stay Awake couldn't start: the system did not let the app keep your computer awake.");
  EXPECT_FALSE(model().isOn());
  EXPECT_FALSE(model().holdsLock());
  ASSERT_EQ(model().onSpans().size(), 1u);
  EXPECT_EQ(model().onSpans().front().end, startOfTest);
  hand.advance(5min);
  EXPECT_EQ(readings, 0);  // no watch
  EXPECT_FALSE(model().endedBecause());
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ(log.count("Stay Awake: logind inhibitor lock refused (13)"), 1u);
}

TEST_F(StayAwakeFixture, TurningOffOrLettingTheModelGoReleasesTheLock) {
  model().start(StayAwakeIndefinitely{});
  model().start(StayAwakeOff{});
  EXPECT_TRUE(keeper->held.empty());
  EXPECT_EQ(model().onSpans().back().end, startOfTest);

  model().start(1h);
  EXPECT_EQ(keeper->held.size(), 1u);
  model_.reset();
  EXPECT_TRUE(keeper->held.empty());
  hand.advance(1min);  // a tick for the gone model does nothing
  EXPECT_EQ(readings, 0);
}

TEST_F(StayAwakeFixture, StatusTextFollowsTheMode) {
  EXPECT_EQ(model().statusText(), std::nullopt);
  model().start(StayAwakeIndefinitely{});
  EXPECT_EQ(model().statusText(), "Awake until you switch it off");
  model().start(1h);
  EXPECT_EQ(model().statusText(), "Awake until 800003600");
}

TEST_F(StayAwakeFixture, SpansOlderThanTwoDaysBeforeAChangeAreDropped) {
  for (auto [gap, kept] : {std::pair{49h, false}, std::pair{47h, true}}) {
    model_.reset();
    const core::Date first = clock.now();
    model().apply(StayAwakeIndefinitely{}, first);
    model().apply(StayAwakeOff{}, later(first, 1h));
    model().apply(StayAwakeIndefinitely{}, later(first, 1h + gap));
    EXPECT_EQ(model().onSpans().size(), kept ? 2u : 1u) << gap.count();
    EXPECT_EQ(model().onSpans().back(), (StayAwakeSpan{later(first, 1h + gap), std::nullopt}));
  }
}

TEST_F(StayAwakeFixture, WasOnCountsOnlyOverlapsAndAnOpenSpanUntilNow) {
  const auto at = [](int seconds) { return later(startOfTest, std::chrono::seconds(seconds)); };
  model().apply(StayAwakeIndefinitely{}, at(10));
  model().apply(StayAwakeOff{}, at(20));
  model().apply(StayAwakeIndefinitely{}, at(50));
  struct Case {
    int from, to, now;
    bool on;
  };
  for (const Case& c : {Case{20, 30, 60, false}, Case{0, 10, 60, false}, Case{19, 25, 60, true}, Case{0, 100, 60, true},
                        Case{60, 70, 65, true}, Case{66, 70, 65, false}, Case{30, 50, 65, false}}) {
    EXPECT_EQ(model().wasOn(at(c.from), at(c.to), at(c.now)), c.on) << c.from << "-" << c.to << " now " << c.now;
  }
}

// ---- Menus ------------------------------------------------------------------

std::vector<std::string> stayAwakeTitles(const std::vector<StayAwakeMenuItem>& items) {
  std::vector<std::string> titles;
  for (const auto& item : items) titles.push_back(item.kind == StayAwakeMenuItem::Kind::divider ? "—" : item.title);
  return titles;
}

const std::vector<std::string> startItems = {
    "For 1 Hour", "For 2 Hours", "For 4 Hours", "Until You Switch It Off", "—", "Keep the Display On Too"};

std::vector<std::string> withHeader(std::vector<std::string> header) {
  header.insert(header.end(), startItems.begin(), startItems.end());
  return header;
}

TEST_F(StayAwakeFixture, MenuItemsShowTheStateOnTop) {
  EXPECT_EQ(stayAwakeTitles(stayAwakeMenuItems(model())), startItems);
  EXPECT_EQ(stayAwakeButtonLook(model()),
            (StayAwakeButtonLook{"cup.and.saucer", false, "Stay Awake", "Stay Awake", "Off"}));

  model().start(StayAwakeIndefinitely{});
  auto items = stayAwakeMenuItems(model());
  EXPECT_EQ(stayAwakeTitles(items), withHeader({"Awake until you switch it off", "Turn Off", "—"}));
  EXPECT_FALSE(items.front().enabled);
  EXPECT_EQ(items[1].action, StayAwakeAction::turnOff);
  EXPECT_EQ(stayAwakeButtonLook(model()),
            (StayAwakeButtonLook{"cup.and.saucer.fill", true, "Awake until you switch it off", "Stay Awake",
                                 "Awake until you switch it off"}));
  EXPECT_TRUE(std::ranges::none_of(
      items, [](const auto& i) { return i.kind == StayAwakeMenuItem::Kind::button && i.checked; }));

  runStayAwakeAction(model(), StayAwakeAction::keepDisplayOn);
  items = stayAwakeMenuItems(model());
  EXPECT_EQ(items.front().title, "Awake until you switch it off");
  EXPECT_TRUE(items.back().checked);

  current.battery = core::BatteryStats{.percent = 4};
  hand.advance(30s);
  EXPECT_EQ(stayAwakeTitles(stayAwakeMenuItems(model())),
            withHeader({"Stay Awake stopped because the battery is running low.", "—"}));
}

TEST_F(StayAwakeFixture, MenuActionsCallTheModel) {
  runStayAwakeAction(model(), StayAwakeAction::forFourHours);
  EXPECT_EQ(model().mode(), KeepAwakeModel::Mode(StayAwakeUntil{later(startOfTest, 4h)}));
  hand.advance(1min);
  runStayAwakeAction(model(), StayAwakeAction::forOneHour);
  EXPECT_EQ(model().mode(), KeepAwakeModel::Mode(StayAwakeUntil{later(startOfTest, 1min + 1h)}));
  runStayAwakeAction(model(), StayAwakeAction::untilSwitchedOff);
  EXPECT_EQ(model().mode(), KeepAwakeModel::Mode(StayAwakeIndefinitely{}));
  runStayAwakeAction(model(), StayAwakeAction::turnOff);
  EXPECT_FALSE(model().isOn());
  runStayAwakeAction(model(), StayAwakeAction::keepDisplayOn);
  EXPECT_TRUE(model().keepsDisplayOn());
}

TEST_F(StayAwakeFixture, AFilledMenuFollowsTheModelAndRunsItsItems) {
  QMenu menu;
  fillStayAwakeMenu(menu, model());
  const auto texts = [&] {
    std::vector<std::string> out;
    for (QAction* a : menu.actions()) out.push_back(a->isSeparator() ? "—" : a->text().toStdString());
    return out;
  };
  EXPECT_EQ(texts(), startItems);

  QAction* until = menu.actions()[3];
  until->trigger();  // lays the menu out again from inside the action's own signal
  EXPECT_TRUE(model().isOn());
  EXPECT_EQ(texts(), withHeader({"Awake until you switch it off", "Turn Off", "—"}));
  EXPECT_TRUE(menu.actions().back()->isCheckable());

  model().setKeepsDisplayOn(true);
  EXPECT_TRUE(menu.actions().back()->isChecked());
  menu.actions()[1]->trigger();  // Turn Off
  EXPECT_FALSE(model().isOn());
  EXPECT_TRUE(keeper->held.empty());
}

// ---- Through the system's bus ----------------------------------------------------

// Points one of the bus addresses somewhere else while it lives.
class BusAddressOverride {
 public:
  BusAddressOverride(const char* variable, const std::string& address) : variable_(variable) {
    if (const char* old = std::getenv(variable)) saved_ = old;
    ::setenv(variable, address.c_str(), 1);
  }
  ~BusAddressOverride() {
    if (saved_)
      ::setenv(variable_, saved_->c_str(), 1);
    else
      ::unsetenv(variable_);
  }
  BusAddressOverride(const BusAddressOverride&) = delete;
  BusAddressOverride& operator=(const BusAddressOverride&) = delete;

 private:
  const char* variable_;
  std::optional<std::string> saved_;
};

TEST_F(StayAwakeFixture, TheLiveKeeperHoldsLogindsLockAndTheScreenSaverWhileOn) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  if (!bus.isUp()) GTEST_SKIP() << "the private bus did not start";
  BusAddressOverride system("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
  BusAddressOverride session("DBUS_SESSION_BUS_ADDRESS", bus.address());
  testing::FakeInhibitingLogind logind(bus.address());
  testing::FakeScreenSaver saver(bus.address());
  ASSERT_TRUE(logind.isReady() && saver.isReady());

  auto live = KeepAwakeModel::liveServices();
  live.timer = hand.timer();
  live.clock = &clock;
  KeepAwakeModel stayAwake(prefs, live);
  stayAwake.reading = [] { return KeepAwakeModel::Reading{core::BatteryStats{.percent = 9}, std::nullopt}; };

  stayAwake.start(StayAwakeIndefinitely{});
  ASSERT_TRUE(stayAwake.isOn());
  ASSERT_EQ(logind.requests().size(), 1u);
  EXPECT_EQ(logind.requests().front().what, "idle:sleep");
  EXPECT_EQ(logind.requests().front().mode, "block");
  EXPECT_TRUE(logind.isHeld(0));
  EXPECT_EQ(saver.given(), 0u);

  stayAwake.setKeepsDisplayOn(true);
  EXPECT_TRUE(testing::eventually([&] { return !logind.isHeld(0); }));
  EXPECT_TRUE(logind.isHeld(1));
  EXPECT_EQ(saver.active().size(), 1u);

  hand.advance(30s);  // the battery is low
  EXPECT_FALSE(stayAwake.isOn());
  EXPECT_TRUE(testing::eventually([&] { return logind.heldCount() == 0u; }));
  EXPECT_TRUE(testing::eventually([&] { return saver.active().empty(); }));
}

TEST_F(StayAwakeFixture, WithoutASystemBusStayAwakeStaysOff) {
  BusAddressOverride system("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (folder / "no-bus").string());
  auto live = KeepAwakeModel::liveServices();
  live.timer = hand.timer();
  live.clock = &clock;
  KeepAwakeModel stayAwake(prefs, live);
  testing::LogCapture log("ui", "keepawake");
  stayAwake.start(1h);
  EXPECT_FALSE(stayAwake.isOn());
  EXPECT_FALSE(stayAwake.endedBecause());
  EXPECT_EQ(log.count("Stay Awake: logind inhibitor lock refused"), 1u);
  EXPECT_EQ(hand.pendingCount(), 0u);
}

}  // namespace stay_awake_tests
}  // namespace ombrelith::ui
