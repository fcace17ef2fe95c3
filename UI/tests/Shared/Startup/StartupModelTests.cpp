/*
 * Drives StartupModel through loading, selecting, answering alerts, switching entries and showing
 * toasts. With a Stage, a load or a switch puts a task on the work queue; settle runs it and then
 * delivers the posted Qt events that carry the answer to the model, so results are checked after
 * settle. Toast timers move only with advance. The two tests without a Stage set no runner and
 * pump posted events themselves, once after a load and twice after a switch, because a switch is
 * followed by a fresh read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Startup/LinuxStartupSource.h"
#include "Startup/SimulatedStartupSource.h"
#include "Startup/StartupWatch.h"
#include "Startup/UserUnitToggle.h"
#include "Testing/SystemNameOverride.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Startup/StartupModel.h"

// The Startup page's model over fake sources and toggles, with a runner and
// a clock the tests step by hand; and once over the live source and toggle
// on autostart and unit folders under a temporary home.

namespace ombrelith::ui {
namespace startup_model_tests {

using startup::StartupFlag;
using startup::StartupItem;
using startup::StartupLocation;
using startup::StartupState;

// The id also serves as label and name, so alerts and toasts in these tests can use it directly.
// The file path lies in the user's autostart folder, and location keeps its default; tests that
// need another one set it afterwards.
StartupItem makeItem(std::string id, std::string owner, StartupState state, std::optional<bool> running,
                     bool fromApp = false, std::vector<StartupFlag::Kind> flags = {}) {
  StartupItem item;
  item.id = id;
  item.label = id;
  item.name = id;
  item.plistPath = "/home/u/.config/autostart/" + id + ".desktop";
  item.owner.name = owner;
  item.owner.evidence = startup::StartupOwner::Evidence::executablePath;
  // The bundle path is what makes an owner an app: it feeds the summary's fromApps and gives the
  // owner a group of its own.
  if (fromApp) item.owner.bundlePath = "/usr/share/applications/" + owner + ".desktop";
  item.state = state;
  item.isRunning = running;
  for (auto kind : flags) item.flags.push_back({kind, "why"});
  return item;
}

// A source whose answers the test sets; each read may fail.
class FakeSource final : public startup::StartupSource {
 public:
  std::vector<StartupItem> list;
  std::int64_t count = 0;
  std::optional<std::string> itemsFailure, countFailure;
  // Counts calls of readItems, failed ones included, but not of items or of the count reads. It is
  // mutable because the read methods are const.
  mutable int reads = 0;

  std::vector<StartupItem> items() const override { return list; }
  int macOSItemCount() const override { return static_cast<int>(count); }
  std::expected<std::vector<StartupItem>, std::string> readItems() const override {
    ++reads;
    if (itemsFailure) return std::unexpected(*itemsFailure);
    return list;
  }
  std::expected<std::int64_t, std::string> readMacOSItemCount() const override {
    if (countFailure) return std::unexpected(*countFailure);
    return count;
  }
};

class FakeToggle final : public startup::StartupItemToggling {
 public:
  // Each call is noted before the failure is looked at, so a refused switch shows up here as well.
  mutable std::vector<std::string> calls;
  std::optional<startup::ToggleError> failure;
  std::expected<void, startup::ToggleError> disable(const StartupItem& item) const override {
    calls.push_back("off " + item.id);
    if (failure) return std::unexpected(*failure);
    return {};
  }
  std::expected<void, startup::ToggleError> enable(const StartupItem& item) const override {
    calls.push_back("on " + item.id);
    if (failure) return std::unexpected(*failure);
    return {};
  }
};

// Work waits until the test runs it; timers fire when the clock passes them.
struct Stage {
  // The order of the members matters: the preferences path needs the folder, and the model's
  // constructor needs the source, the toggle and the preferences. The model, declared last, is
  // also destroyed first.
  testing::TestFolder folder;
  core::Preferences preferences{folder / "preferences.json"};
  std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
  std::shared_ptr<FakeToggle> toggle = std::make_shared<FakeToggle>();
  std::deque<std::function<void()>> work;
  std::chrono::milliseconds clock{0};
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  StartupModel model{source, toggle, preferences};

  Stage() {
    model.setRunner([this](std::function<void()> task) { work.push_back(std::move(task)); });
    // Turns the relative delay into a time on the test's clock. A 5 second timer set at 3000 ms is
    // stored as due at 8000 ms.
    model.setDelay([this](std::chrono::milliseconds after, std::function<void()> task) {
      timers.emplace_back(clock + after, std::move(task));
    });
  }
  // Runs the waiting work, oldest first, and delivers the answers.
  void settle() {
    // Events are delivered after each task, inside the loop, because an answer can queue more
    // work. A switch does so with its reload, and one settle therefore covers both.
    while (!work.empty()) {
      auto task = std::move(work.front());
      work.pop_front();
      task();
      QCoreApplication::sendPostedEvents();
    }
    // Delivers events that were posted while no work was waiting, when the loop above does not run
    // at all.
    QCoreApplication::sendPostedEvents();
  }
  void advance(std::chrono::milliseconds by) {
    clock += by;
    // A timer is due at its exact time as well as after it. The exchange empties the entry before
    // running it, so it fires once and is skipped from then on. A task must not set a new timer
    // from here, as growing the vector would break the iteration.
    for (auto& [at, task] : timers)
      if (task && at <= clock) std::exchange(task, nullptr)();
  }
  void loadNow() {
    model.load();
    settle();
  }
};

TEST(StartupModel, StartsEmptyAndUnloaded) {
  Stage stage;
  EXPECT_TRUE(stage.model.items().empty());
  EXPECT_TRUE(stage.model.groups().empty());
  EXPECT_EQ(stage.model.summary(), startup::StartupSummary{});
  EXPECT_FALSE(stage.model.hasLoaded());
  EXPECT_FALSE(stage.model.selection() || stage.model.toast() || stage.model.pendingDisable() ||
               stage.model.loadError());
  // Empty means read and found to hold nothing, so a model that has not loaded yet is not empty.
  EXPECT_FALSE(stage.model.isEmpty());
}

TEST(StartupModel, SumsUpTheItemsByState) {
  // The footnote names the system, so the name is fixed for the length of the test to make the
  // text the same on each machine.
  testing::SystemNameOverride name("Debian GNU/Linux");
  Stage stage;
  using S = StartupState;
  using F = StartupFlag::Kind;
  stage.source->list = {
      makeItem("on", "Alpha", S::on, true, true),
      makeItem("on-idle", "Alpha", S::on, false, true, {F::broken}),
      makeItem("unknown-running", "Beta", S::unknown, true, false, {F::unusualLocation}),
      makeItem("unknown-idle", "Beta", S::unknown, false),
      makeItem("unknown-untold", "Beta", S::unknown, std::nullopt),
      makeItem("plist-off", "Gamma", S::disabledInPlist, std::nullopt),
      makeItem("settings-off", "Gamma", S::turnedOffInSettings, false),
      makeItem("parked", "Gamma", S::disabledByOmbrelith, true, false, {F::broken, F::unusualLocation}),
      makeItem("unregistered", "Gamma", S::notRegistered, false, false, {F::broken}),
  };
  stage.source->count = 42;
  stage.loadNow();
  const auto& s = stage.model.summary();
  // The three are on, on-idle and unknown-running. An item of unknown state counts as starting if
  // it is seen running; unknown-idle and unknown-untold do not.
  EXPECT_EQ(s.starting, 3);
  EXPECT_EQ(s.fromApps, 2);
  // These are on-idle and unregistered: an entry that is not registered still counts as broken
  // although it does not start.
  EXPECT_EQ(s.broken, 2);  // the parked item's flag does not count
  EXPECT_EQ(s.unusual, 1);
  // Whatever does not start is counted here: 9 items less the 3 that start.
  EXPECT_EQ(s.notStarting, 6);
  EXPECT_EQ(s.macOS, 42);
  EXPECT_EQ(startup::StartupText::summaryLine(s),
            "3 things start with your computer \u00b7 2 from apps you have \u00b7 2 broken \u00b7 1 unusual");
  EXPECT_EQ(startup::StartupText::footnote(s),
            "Plus 42 from Debian GNU/Linux, not listed. 6 more are off or start only when their app turns them on.");
  // Owners without an app of their own share one group.
  ASSERT_EQ(stage.model.groups().size(), 2u);
  EXPECT_EQ(stage.model.groups()[0].owner.name, "Alpha");
  EXPECT_EQ(stage.model.groups()[0].items.size(), 2u);
  // Three items of Beta and four of Gamma, none of them with a bundle path.
  EXPECT_EQ(stage.model.groups()[1].items.size(), 7u);
  EXPECT_TRUE(stage.model.hasLoaded());
  EXPECT_FALSE(stage.model.loadError());
}

TEST(StartupModel, AFailedReadKeepsTheListAndSaysWhy) {
  struct Case {
    const char* name;
    bool itemsFail, countFail;
    std::string error;
  };
  // When both reads fail, the error of the items read is the one shown.
  for (const auto& c : {Case{"items", true, false, "items failed"}, Case{"count", false, true, "count failed"},
                        Case{"both", true, true, "items failed"}}) {
    SCOPED_TRACE(c.name);
    // A first read that fails applies nothing, even the items it read.
    Stage first;
    first.source->list = {makeItem("a", "A", StartupState::on, true)};
    if (c.itemsFail) first.source->itemsFailure = "items failed";
    if (c.countFail) first.source->countFailure = "count failed";
    first.loadNow();
    // A failed first read still counts as loaded. That is why isEmpty is true here, unlike in a
    // model that was never asked to load.
    EXPECT_TRUE(first.model.hasLoaded());
    EXPECT_TRUE(first.model.items().empty());
    EXPECT_TRUE(first.model.isEmpty());
    EXPECT_EQ(first.model.loadError(), c.error);

    // After a good read, a failing one keeps the list, groups, summary and
    // selection; the next good read clears the error.
    Stage later;
    later.source->list = {makeItem("a", "A", StartupState::on, true), makeItem("b", "A", StartupState::on, true)};
    later.source->count = 7;
    later.loadNow();
    later.model.setSelection("b");
    const auto before = later.model.summary();
    // The source now lists nothing. In the count case the items read succeeds with this empty
    // list, so a model that applied half an answer would lose its two items and fail below.
    later.source->list = {};
    if (c.itemsFail) later.source->itemsFailure = "items failed";
    if (c.countFail) later.source->countFailure = "count failed";
    later.loadNow();
    EXPECT_EQ(later.model.items().size(), 2u);
    EXPECT_EQ(later.model.groups().size(), 1u);
    EXPECT_EQ(later.model.summary(), before);
    EXPECT_EQ(later.model.selection(), "b");
    EXPECT_EQ(later.model.loadError(), c.error);
    later.source->itemsFailure.reset();
    later.source->countFailure.reset();
    later.loadNow();
    EXPECT_FALSE(later.model.loadError());
    EXPECT_TRUE(later.model.items().empty());
    // The good read applies the empty list at last, and the selection goes with the item it
    // pointed to.
    EXPECT_FALSE(later.model.selection());
  }
}

TEST(StartupModel, TheSelectionStaysWhileItsItemIsListed) {
  Stage stage;
  stage.source->list = {makeItem("a", "A", StartupState::on, true), makeItem("b", "A", StartupState::on, true)};
  stage.loadNow();
  stage.model.setSelection("a");
  ASSERT_TRUE(stage.model.selectedItem());
  EXPECT_EQ(stage.model.selectedItem()->id, "a");
  // Drops b, the item that is not selected.
  stage.source->list.pop_back();
  stage.loadNow();
  EXPECT_EQ(stage.model.selection(), "a");
  // Now a is gone and b is back. The selection is cleared and does not jump to the remaining item.
  stage.source->list = {makeItem("b", "A", StartupState::on, true)};
  stage.loadNow();
  EXPECT_FALSE(stage.model.selection());
  EXPECT_FALSE(stage.model.selectedItem());
}

// A startup alert names its item by "startup:" and the item's label (or
// the labels of one owner's items): the page opens on it, whether the list
// had it already or a fresh read brings it.
TEST(StartupModel, AnAlertSelectsTheItemItNames) {
  Stage stage;
  stage.source->list = {makeItem("walker-notes", "Walker", StartupState::on, true),
                        makeItem("sync", "Sync", StartupState::on, true)};
  stage.loadNow();
  stage.model.setSelection("walker-notes");

  // The result says whether the id is one for the Startup page, not whether an item was found:
  // startup:gone further down also gives true.
  EXPECT_TRUE(stage.model.reveal("startup:sync"));
  EXPECT_EQ(stage.model.selection(), "sync");
  EXPECT_TRUE(stage.work.empty());  // listed: nothing read again

  // New since the list was read: read again, and selected once listed.
  stage.source->list.push_back(makeItem("sneaky-updater", "Sneaky Updater", StartupState::on, true));
  stage.source->list.push_back(makeItem("sneaky-helper", "Sneaky Updater", StartupState::on, true));
  // The alert names the helper first, but the updater stands first in the source's list, and the
  // order of the list decides.
  EXPECT_TRUE(stage.model.reveal("startup:sneaky-helper, sneaky-updater"));
  // The old selection holds until the read it queued has been delivered.
  EXPECT_EQ(stage.model.selection(), "sync");
  stage.settle();
  EXPECT_EQ(stage.model.selection(), "sneaky-updater");  // the first of the owner's items listed

  // Ids of other kinds are not Startup's; one no read lists leaves the
  // selection be, and a later read does not bring the wish back.
  EXPECT_FALSE(stage.model.reveal("app.example.sync"));
  // The prefix alone names no item, so it is refused like an id of another kind.
  EXPECT_FALSE(stage.model.reveal("startup:"));
  EXPECT_TRUE(stage.model.reveal("startup:gone"));
  stage.settle();
  EXPECT_EQ(stage.model.selection(), "sneaky-updater");
  // The item is listed now, but the read that failed to find it has already used up the wish.
  stage.source->list.push_back(makeItem("gone", "Gone", StartupState::on, true));
  stage.loadNow();
  EXPECT_EQ(stage.model.selection(), "sneaky-updater");

  // Before the page's first read: its read selects the item.
  Stage fresh;
  fresh.source->list = {makeItem("a", "A", StartupState::on, true), makeItem("b", "B", StartupState::on, true)};
  EXPECT_TRUE(fresh.model.reveal("startup:b"));
  // Before the first load, reveal remembers the name and queues no read of its own.
  EXPECT_TRUE(fresh.work.empty());
  fresh.loadNow();
  EXPECT_EQ(fresh.model.selection(), "b");
}

// Goes through pairs of location, file and state and checks that the static predicates and the
// model's own methods agree. An entry that is on can be switched off if it is in the user's
// autostart or unit folder. Switching on is for a parked entry or a user unit that is not
// registered. Either way the file has to be known; system folders, app bundles and service
// management allow neither.
TEST(StartupModel, OnlyTheUsersOwnEntriesSwitch) {
  struct Case {
    StartupLocation location;
    std::string file;
    StartupState state;
    bool disable, enable;
  };
  using L = StartupLocation;
  using S = StartupState;
  const std::string config = "/home/u/.config/";
  for (const auto& c : {
           Case{L::userLaunchAgents, config + "autostart/a.desktop", S::on, true, false},
           Case{L::userLaunchAgents, "", S::on, false, false},  // no file known
           Case{L::disabledByOmbrelith, config + "autostart (Disabled by Ombrelith)/a.desktop", S::disabledByOmbrelith,
                false, true},
           Case{L::disabledByOmbrelith, "", S::disabledByOmbrelith, false, false},
           Case{L::userLaunchAgents, config + "systemd/user/a.service", S::on, true, false},
           Case{L::userLaunchAgents, config + "systemd/user/a.service", S::notRegistered, false, true},
           Case{L::launchAgents, "/etc/xdg/autostart/a.desktop", S::on, false, false},
           Case{L::launchDaemons, "/etc/systemd/system/a.service", S::on, false, false},
           Case{L::appBundle, "/opt/App/helper.plist", S::on, false, false},
           Case{L::serviceManagement, "/opt/App/login.plist", S::on, false, false},
       }) {
    SCOPED_TRACE(c.file + " " + std::string(core::toString(c.location)));
    StartupItem item = makeItem("a", "A", c.state, true);
    item.location = c.location;
    // An empty file in the table stands for an item without a path.
    item.plistPath = c.file.empty() ? std::nullopt : std::optional(c.file);
    EXPECT_EQ(StartupModel::canDisable(item), c.disable);
    EXPECT_EQ(StartupModel::canEnable(item), c.enable);

    Stage stage;
    // This merely asks for confirmation and never reaches the toggle, so the calls counted below
    // come from enable alone.
    stage.model.requestDisable(item);
    EXPECT_EQ(stage.model.pendingDisable().has_value(), c.disable);
    stage.model.enable(item);
    stage.settle();
    EXPECT_EQ(stage.toggle->calls.size(), c.enable ? 1u : 0u);
    EXPECT_EQ(stage.source->reads, c.enable ? 1 : 0);  // a refused switch reloads nothing
    EXPECT_EQ(stage.model.toast().has_value(), c.enable);
  }
}

TEST(StartupModel, ConfirmingClearsTheRequestBeforeSwitching) {
  Stage stage;
  const auto item = makeItem("a", "A", StartupState::on, true);
  stage.model.requestDisable(item);
  ASSERT_TRUE(stage.model.pendingDisable());
  // The pending request is gone as soon as this returns, before the toggle is called, so a second
  // confirm cannot switch the item again.
  stage.model.confirmDisable();
  EXPECT_FALSE(stage.model.pendingDisable());
  EXPECT_TRUE(stage.toggle->calls.empty());  // the switch waits on the runner
  stage.settle();
  EXPECT_EQ(stage.toggle->calls, std::vector<std::string>{"off a"});
  stage.model.confirmDisable();  // nothing pending: nothing happens
  stage.settle();
  EXPECT_EQ(stage.toggle->calls.size(), 1u);
  stage.model.requestDisable(item);
  stage.model.cancelDisable();
  EXPECT_FALSE(stage.model.pendingDisable());
}

TEST(StartupModel, SwitchingOffAndOnSelectsTheItemWhereItWent) {
  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  // Starts the known set with a single key. By the end it must also hold the agent's key, so that
  // an entry the user switched back on is known to the watch.
  startup::StartupWatch::store(preferences, {"agent:zzz"});
  // One object is both source and toggle, so a switch changes what the next read lists.
  auto demo = std::make_shared<startup::SimulatedStartupSource>();
  StartupModel model(demo, demo, preferences);
  // The timers are collected but never run, which keeps each toast in place until it is checked.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  model.setDelay([&](auto after, auto task) { timers.emplace_back(after, std::move(task)); });
  model.load();
  QCoreApplication::sendPostedEvents();

  std::optional<StartupItem> agent;
  // There is no break, so the last item that can be switched off is taken.
  for (const auto& item : model.items())
    if (StartupModel::canDisable(item)) agent = item;
  ASSERT_TRUE(agent);
  model.setSelection(agent->id);
  model.disable(*agent);
  // The first round brings the switch's answer, the second is for the reload that follows it.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(model.toast(), "“" + agent->name + "” won't start at your next login.");
  auto off = model.selectedItem();
  ASSERT_TRUE(off);
  EXPECT_EQ(off->label, agent->label);
  EXPECT_EQ(off->location, StartupLocation::disabledByOmbrelith);
  // Parking gives the entry a new id while its label stays the same, so the selection cannot
  // simply be carried over by id.
  EXPECT_NE(off->id, agent->id);

  model.enable(*off);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(model.toast(), "“" + agent->name + "” will start again at your next login.");
  auto on = model.selectedItem();
  ASSERT_TRUE(on);
  // Back in its old place, the entry has its first id again.
  EXPECT_EQ(on->id, agent->id);
  const auto known = startup::StartupWatch::known(preferences);
  ASSERT_TRUE(known);
  EXPECT_TRUE(known->contains(startup::StartupWatch::key(*agent)));
}

TEST(StartupModel, AFailedSwitchStillReloadsAndShowsWhy) {
  Stage stage;
  auto item = makeItem("a", "A", StartupState::on, true);
  item.location = StartupLocation::userLaunchAgents;
  stage.source->list = {item};
  stage.loadNow();
  stage.model.setSelection("a");
  stage.toggle->failure = startup::ToggleError{startup::ToggleError::Kind::moveFailed, "Permission denied"};
  stage.model.disable(item);
  stage.settle();
  EXPECT_EQ(stage.model.toast(), stage.toggle->failure->describe());
  // One read from loadNow and one after the failed switch. The list is read again even on failure,
  // so the page shows what is really there.
  EXPECT_EQ(stage.source->reads, 2);
  EXPECT_EQ(stage.model.selection(), "a");  // nothing moved: the selection stays
}

TEST(StartupModel, ANewerToastReplacesTheOldOneAndRestartsTheTime) {
  Stage stage;
  auto off = makeItem("first", "A", StartupState::disabledByOmbrelith, false);
  off.location = StartupLocation::disabledByOmbrelith;
  auto second = off;
  second.id = second.name = second.label = "second";
  stage.model.enable(off);
  stage.settle();
  EXPECT_EQ(stage.model.toast(), "“first” will start again at your next login.");
  // A toast lasts 5 seconds. The first is due to go at 5000 ms; the second is shown at 3000 ms and
  // due at 8000 ms. When the first timer fires at 5000 ms it must leave the newer toast alone. At
  // 7999 ms that toast still stands, and at 8000 ms it goes.
  stage.advance(std::chrono::seconds(3));
  stage.model.enable(second);
  stage.settle();
  EXPECT_EQ(stage.model.toast(), "“second” will start again at your next login.");
  stage.advance(std::chrono::seconds(2));  // the first toast's time is up
  EXPECT_EQ(stage.model.toast(), "“second” will start again at your next login.");
  stage.advance(std::chrono::milliseconds(2999));
  EXPECT_TRUE(stage.model.toast());
  stage.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(stage.model.toast());
}

TEST(StartupModel, ANewSourceLoadsOnlyOnceThePageHasAsked) {
  Stage stage;
  auto other = std::make_shared<FakeSource>();
  other->list = {makeItem("other", "O", StartupState::on, true)};
  // Nobody has loaded yet, so changing the source just replaces it and settle finds nothing to
  // read.
  stage.model.use(other, stage.toggle);
  stage.settle();
  EXPECT_EQ(other->reads, 0);
  EXPECT_FALSE(stage.model.hasLoaded());

  stage.loadNow();
  ASSERT_EQ(stage.model.items().size(), 1u);
  auto third = std::make_shared<FakeSource>();
  third->list = {makeItem("third", "T", StartupState::on, true)};
  // After a load the change reads the new source by itself; no call of load follows here.
  stage.model.use(third, stage.toggle);
  stage.settle();
  ASSERT_EQ(stage.model.items().size(), 1u);
  EXPECT_EQ(stage.model.items()[0].id, "third");
}

TEST(StartupModel, AnOldSourcesReadNeverLandsAfterASwitch) {
  // Covers a switch during the very first read as well as during a later one. In the first case
  // nothing has loaded yet, but the page has asked, so the new source must still be read.
  for (const bool loadedBefore : {false, true}) {
    SCOPED_TRACE(loadedBefore);
    Stage stage;
    stage.source->list = {makeItem("live", "L", StartupState::on, true)};
    if (loadedBefore) stage.loadNow();
    stage.model.load();  // still reading the old source when the switch comes
    auto demo = std::make_shared<FakeSource>();
    demo->list = {makeItem("demo", "D", StartupState::on, true)};
    stage.model.use(demo, stage.toggle);
    // Runs the old source's task first and then the new one's. The old answer does arrive, and the
    // model has to drop it.
    stage.settle();
    ASSERT_EQ(stage.model.items().size(), 1u);
    EXPECT_EQ(stage.model.items()[0].id, "demo");
    EXPECT_TRUE(stage.model.hasLoaded());
  }
}

TEST(StartupModel, ItemTexts) {
  using S = StartupState;
  // The items are marked as running, yet an entry that is off reads as Off: the state is looked at
  // before the process.
  for (const auto state : {S::disabledInPlist, S::turnedOffInSettings, S::disabledByOmbrelith, S::notRegistered})
    EXPECT_EQ(StartupModel::statusText(makeItem("a", "A", state, true)), "Off");
  EXPECT_EQ(StartupModel::statusText(makeItem("a", "A", S::on, true)), "Running");
  EXPECT_EQ(StartupModel::statusText(makeItem("a", "A", S::unknown, false)), "Not running");
  // A dash stands for not knowing whether it runs, which is different from Not running.
  EXPECT_EQ(StartupModel::statusText(makeItem("a", "A", S::on, std::nullopt)), "\u2014");
  EXPECT_EQ(StartupModel::evidenceText(startup::StartupOwner::Evidence::missingApp), "Its app is no longer installed");
  EXPECT_EQ(StartupModel::evidenceText(startup::StartupOwner::Evidence::unknown), "No app matched");

  // The path decides the wording: a unit file gets the systemctl command, a desktop entry the
  // folder it is moved to.
  auto unit = makeItem("a", "A", S::on, true);
  unit.plistPath = "/home/u/.config/systemd/user/a.service";
  for (const auto& item : {makeItem("a", "A", S::on, true), unit}) {
    const auto message = StartupModel::disableMessage(item);
    EXPECT_NE(message.find("next login"), std::string::npos) << message;
    EXPECT_NE(message.find("Nothing is deleted, and Enable puts it back."), std::string::npos) << message;
  }
  EXPECT_NE(StartupModel::disableMessage(makeItem("a", "A", S::on, true)).find("autostart (Disabled by Ombrelith)"),
            std::string::npos);
  EXPECT_NE(StartupModel::disableMessage(unit).find("systemctl --user disable"), std::string::npos);
}

// The live source and toggle on a temporary home: entries grouped by owner,
// and the user's own autostart entry parked and brought back.
TEST(StartupModel, SwitchesALiveAutostartEntryOffAndOn) {
  testing::TestFolder home;
  home.write(".config/autostart/notes-sync.desktop",
             "[Desktop Entry]\nType=Application\nName=Notes Sync\nExec=/usr/bin/notes-sync --quiet\n");
  home.write(".config/autostart/chat.desktop", "[Desktop Entry]\nType=Application\nName=Chat\nExec=/usr/bin/chat\n");
  home.write("etc/xdg/autostart/print-applet.desktop",
             "[Desktop Entry]\nType=Application\nName=Print Applet\nExec=/usr/bin/print-applet\n");
  home.write(".config/systemd/user/backup.service",
             "[Unit]\nDescription=Backup\n[Service]\nExecStart=/usr/bin/backup\n[Install]\nWantedBy=default.target\n");
  // The system and admin folders are placed under the temporary home too, so the machine's own
  // entries stay out of the count. The two admin unit folders are never created, and a missing
  // folder must read as empty and not fail the load.
  startup::LinuxStartupSource::Folders folders;
  folders.home = home.path();
  folders.userAutostart = home / ".config/autostart";
  folders.systemAutostart = {home / "etc/xdg/autostart"};
  folders.userUnits = home / ".config/systemd/user";
  folders.adminUserUnits = home / "etc/systemd/user";
  folders.adminSystemUnits = home / "etc/systemd/system";
  core::Preferences preferences(home / "preferences.json");
  StartupModel model(std::make_shared<startup::LinuxStartupSource>(folders, [] { return std::set<std::string>{}; }),
                     std::make_shared<startup::LinuxStartupToggle>(folders), preferences);
  model.load();
  QCoreApplication::sendPostedEvents();
  // Two entries in the user's autostart folder, one in the system's and one user unit. On a
  // failure the model's own load error is printed.
  ASSERT_EQ(model.items().size(), 4u) << model.loadError().value_or("");
  std::size_t grouped = 0;
  for (const auto& group : model.groups()) grouped += group.items.size();
  // The groups together hold as many items as the list, which catches an item left out or put in
  // two groups.
  EXPECT_EQ(grouped, 4u);

  std::optional<StartupItem> notes;
  for (const auto& item : model.items())
    if (item.name == "Notes Sync") notes = item;
  ASSERT_TRUE(notes);
  ASSERT_TRUE(StartupModel::canDisable(*notes));
  model.requestDisable(*notes);
  model.confirmDisable();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(model.toast(), "“Notes Sync” won't start at your next login.");
  const auto off = model.selectedItem();
  ASSERT_TRUE(off);
  EXPECT_EQ(off->location, StartupLocation::disabledByOmbrelith);
  EXPECT_FALSE(off->startsWithMac());
  // Still four: the parked entry stays listed in its new place and is not listed twice.
  EXPECT_EQ(model.items().size(), 4u);

  model.enable(*off);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(model.toast(), "“Notes Sync” will start again at your next login.");
  const auto on = model.selectedItem();
  ASSERT_TRUE(on);
  EXPECT_EQ(on->id, notes->id);
  EXPECT_TRUE(on->startsWithMac());
  EXPECT_EQ(model.items().size(), 4u);
}

}  // namespace startup_model_tests
}  // namespace ombrelith::ui
