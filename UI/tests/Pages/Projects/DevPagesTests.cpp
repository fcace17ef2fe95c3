/*
 * Checks the device, dev tool and build time parts of Projects through their models, the views'
 * static text functions and one page built by makeProjectsPage(). Many checks hand a made-up
 * reading to a model with apply() and a fixed `now`, so ages and limits come out exact. The
 * loading tests go through a fake source with the work run inline or held back, then settle() to
 * deliver the answer. Quits and copied commands leave a state behind, a pending confirmation or a
 * copied mark, and the tests read that state instead of ending a process.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>

#include "../../Shared/Checkup/CheckupFakes.h"
#include "Core/Developer/BuildHistoryStore.h"
#include "Core/Developer/BuildStats.h"
#include "Core/Foundation/Date.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Pages/Projects/DevDevicesModel.h"
#include "UI/Pages/Projects/DevDevicesView.h"
#include "UI/Pages/Projects/DevToolsModel.h"
#include "UI/Pages/Projects/DevToolsView.h"
#include "UI/Shared/History/BuildsModel.h"
#include "UI/Shared/History/TestTimesCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryProjects.h"

namespace ombrelith::ui {
namespace dev_pages_tests {

using projects::DevDevice;
using projects::DevTool;

// Queued answers may queue further ones (a stop, then its reload, then its toast).
void settle() {
  for (int pass = 0; pass < 4; ++pass) QCoreApplication::processEvents();
}

// One fixed moment serves as the clock, so ten minutes up is exactly 600 seconds and the boundary
// cases don't drift with the time a test takes.
const core::Date now = core::dateFromReference(900'000'000);
core::Date ago(double seconds) { return now - core::ReferenceClock::duration(seconds); }

// Without `upFor` the device has neither process ids nor a start, which makes it a stopped one. A
// running device with an unknown start has to be put together by the test itself.
DevDevice device(std::string id, DevDevice::Platform platform, std::optional<double> upFor, double cpu = 0) {
  DevDevice d;
  d.id = id;
  d.name = id;
  d.platform = platform;
  d.folder = "/home/demo/.android/avd/" + id + ".avd";
  if (upFor) {
    d.pids = {100, 101};
    d.startedAt = ago(*upFor);
  }
  d.cpuSeconds = cpu;
  return d;
}

// Counts its readings; the measured one gives every device 1 GB.
class Devices final : public projects::DevDeviceSource {
 public:
  std::vector<DevDevice> list;
  bool appOpen = false;
  int plain = 0, measured = 0;
  projects::DevDeviceReading reading(bool measuringSizes) override {
    (measuringSizes ? measured : plain)++;
    // Sizes go into a copy, so this call leaves `list` unsized and a plain reading carries no
    // sizes. A size seen after a later plain poll can therefore only be one the model kept.
    auto devices = list;
    if (measuringSizes)
      for (auto& d : devices) d.sizeBytes = 1'000'000'000;
    return {devices, appOpen};
  }
};

TEST(DevDevicesModel, LeftRunningRule) {
  using P = DevDevice::Platform;
  struct Case {
    const char* what;
    DevDevice first, second;
    bool appOpen;
    bool atFirst, atSecond;
  };
  // An iOS simulator without the app open is left running from 600 seconds up. The others need an
  // hour up and little CPU between two polls: 50 to 50.05 over ten seconds is half a percent and
  // counts as idle, 50 to 52 is 20 percent and doesn't. That difference needs a second poll, so
  // the first can't call them idle. A counter that fell from 50 to 1 gives no usable difference
  // and isn't taken for idleness.
  const Case cases[] = {
      {"headless simulator up 10 minutes", device("s", P::iOS, 600), device("s", P::iOS, 610), false, true, true},
      {"headless simulator up 9 minutes", device("s", P::iOS, 540), device("s", P::iOS, 550), false, false, false},
      {"idle emulator up an hour: only from the second poll", device("e", P::android, 3'600, 50),
       device("e", P::android, 3'610, 50.05), false, false, true},
      {"busy emulator", device("e", P::android, 7'200, 50), device("e", P::android, 7'210, 52), false, false, false},
      {"emulator whose CPU went down", device("e", P::android, 7'200, 50), device("e", P::android, 7'210, 1), false,
       false, false},
      {"emulator up under an hour", device("e", P::android, 3'000, 50), device("e", P::android, 3'010, 50), false,
       false, false},
      {"simulator with the app open follows the idle rule", device("s", P::iOS, 7'200, 5),
       device("s", P::iOS, 7'210, 5), true, false, true},
      {"unknown start", device("e", P::android, std::nullopt), device("e", P::android, std::nullopt), false, false,
       false},
  };
  for (const auto& c : cases) {
    auto source = std::make_shared<Devices>();
    DevDevicesModel model(source);
    auto first = c.first, second = c.second;
    // device() can't make a running device without a start, so the process id is added here.
    // Without it the case would test a stopped device.
    if (!c.first.startedAt && c.what == std::string("unknown start")) {
      first.pids = second.pids = {100};
    }
    model.apply({first}, c.appOpen, now);
    EXPECT_EQ(model.leftRunning().contains(first.id), c.atFirst) << c.what;
    // Ages are set against `now`, so at this poll they are ten seconds more than the table says:
    // 550 counts as 560, still short of 600.
    model.apply({second}, c.appOpen, now + std::chrono::seconds(10));
    EXPECT_EQ(model.leftRunning().contains(second.id), c.atSecond) << c.what;
  }
}

TEST(DevDevicesModel, SizesMeasuredOnceAfterAReadingWithDevices) {
  auto source = std::make_shared<Devices>();
  DevDevicesModel model(source);
  model.setRunner([](std::function<void()> work) { work(); });
  EXPECT_TRUE(model.simulatorAppOpen());  // until a reading says
  model.load(now);
  settle();
  EXPECT_TRUE(model.isLoaded());
  EXPECT_FALSE(model.isSized());  // nothing to measure yet
  EXPECT_EQ(source->measured, 0);

  source->list = {device("a", DevDevice::Platform::android, std::nullopt)};
  model.load(now, [] { return false; });  // the page left before measuring
  settle();
  EXPECT_EQ(source->measured, 0);
  // The refused measurement above must not use up the only one: this load still has to measure.
  model.load(now);
  settle();
  EXPECT_EQ(source->measured, 1);
  ASSERT_EQ(model.devices().size(), 1u);
  EXPECT_EQ(model.devices()[0].sizeBytes, 1'000'000'000u);

  // Later polls reuse the size; a device that came later has none.
  source->list.push_back(device("b", DevDevice::Platform::android, std::nullopt));
  model.load(now);
  settle();
  EXPECT_EQ(source->measured, 1);
  EXPECT_EQ(model.devices()[0].sizeBytes, 1'000'000'000u);
  EXPECT_FALSE(model.devices()[1].sizeBytes);
}

TEST(DevDevicesView, ActionsAndTexts) {
  using P = DevDevice::Platform;
  using A = DevDevicesView::Action;
  auto old = [](double days, std::uint64_t bytes) {
    auto d = device("5A0C9C3E-0000-4000-8000-000000000001", P::iOS, std::nullopt);
    d.lastUsed = ago(days * 86'400);
    d.sizeBytes = bytes;
    return d;
  };
  // A delete command needs both limits, and both are inclusive: 90 days unused and 100'000'000
  // bytes. Missing either, by a hundredth of a day or by one byte, leaves no action.
  EXPECT_EQ(DevDevicesView::action(old(89.99, 200'000'000), now, false), A::none);
  EXPECT_EQ(DevDevicesView::action(old(90, 99'999'999), now, false), A::none);
  EXPECT_EQ(DevDevicesView::action(old(90, 100'000'000), now, false), A::copyDelete);
  EXPECT_EQ(DevDevicesView::action(device("s", P::iOS, 60), now, false), A::copyShutdown);
  EXPECT_EQ(DevDevicesView::action(device("e", P::android, 60), now, false), A::none);
  // The last argument matters for a running emulator: with it the action is quit, without it there
  // is none. A stopped emulator gets no action even when it is set.
  EXPECT_EQ(DevDevicesView::action(device("e", P::android, 60), now, true), A::quit);
  EXPECT_EQ(DevDevicesView::action(device("e", P::android, std::nullopt), now, true), A::none);

  auto emulator = device("e", P::android, 7'200);
  EXPECT_EQ(DevDevicesView::stateText(emulator, false, false, now), "Running 2h");
  EXPECT_EQ(DevDevicesView::stateText(emulator, true, false, now), "Running 2h, idle");
  EXPECT_EQ(DevDevicesView::stateText(device("s", P::iOS, 900), true, false, now),
            "Running 15m without the Simulator app");
  auto unknownStart = emulator;
  // Clearing only the start keeps the process ids, so the text still says that the device runs but
  // drops the duration.
  unknownStart.startedAt.reset();
  EXPECT_EQ(DevDevicesView::stateText(unknownStart, false, false, now), "Running");
  EXPECT_EQ(DevDevicesView::stateText(device("n", P::android, std::nullopt), false, false, now), "Never used");

  auto source = std::make_shared<Devices>();
  DevDevicesModel model(source);
  EXPECT_EQ(DevDevicesView::summary(model), "Simulators and emulators");
  auto stopped = device("b", P::android, std::nullopt);
  stopped.sizeBytes = 2'000'000'000;
  auto running = device("a", P::android, 60);
  // This is 1'073'741'824 bytes, shown as 1.1 GB because the texts count in powers of ten.
  running.memoryBytes = 1024 * 1024 * 1024;
  model.apply({stopped}, false, now);
  EXPECT_EQ(DevDevicesView::summary(model), "1 devices, none running, 2.0 GB on disk");
  model.apply({running, stopped}, false, now);
  EXPECT_EQ(DevDevicesView::summary(model), "1 of 2 devices running, 1.1 GB, 2.0 GB on disk");
  EXPECT_EQ(DevDevicesView::tableHeight(3), 171);
}

TEST(DevDevicesView, CopyFeedbackBelongsToTheLastCommand) {
  auto model = std::make_shared<DevDevicesModel>(std::make_shared<Devices>());
  std::vector<std::function<void()>> waits;
  LiveMetrics metrics(nullptr, false);
  // The view is never shown, so no poll adds to `waits`: it holds just the copies' waits, in the
  // order of the copies.
  DevDevicesView view({model, metrics, [](const core::ProcessSample&) {},
                       [&](core::Duration, std::function<void()> fire) { waits.push_back(fire); }, [] { return now; }});
  view.copy("xcrun simctl shutdown A");
  view.copy("xcrun simctl delete B");
  waits[0]();  // the first copy's wait ends: the second keeps its mark
  EXPECT_EQ(view.copied(), "xcrun simctl delete B");
  waits[1]();
  EXPECT_FALSE(view.copied());
  view.copy("same");
  view.copy("same");
  waits[2]();  // the same command twice: the mark goes with the first wait
  EXPECT_FALSE(view.copied());
}

// The Projects page as the app builds it offers to quit an emulator whose
// process the live snapshot holds, and the quit waits in the hub's flow.
TEST(DevDevicesView, TheAppsPageQuitsARunningEmulatorThroughTheHubsConfirmation) {
  checkup_fakes::Hub hub;
  auto source = std::make_shared<Devices>();
  // device() gives this one the ids 100 and 101, and the snapshot below holds a process 100. The
  // shared id links the emulator to a live process, and without such a link no quit is offered.
  source->list = {device("Pixel_8", DevDevice::Platform::android, 60)};
  hub->setDevDeviceSource(source);
  core::Snapshot snapshot;
  snapshot.processes = {checkup_fakes::process(100, "emulator", "qemu-system-x86_64")};
  hub.feed(snapshot);
  hub->navigation().setProjectsTab(ProjectsTab::simulators);
  // Declared after the hub, so it is destroyed first, while the hub it was built from still
  // exists.
  std::unique_ptr<QWidget> page(makeProjectsPage(*hub));
  page->resize(1000, 700);
  page->show();
  settle();
  auto* quit = page->findChild<QPushButton*>(QStringLiteral("quitEmulator"));
  ASSERT_TRUE(quit);
  EXPECT_FALSE(hub->confirmedAction().pending());
  quit->click();
  const auto& pending = hub->confirmedAction().pending();
  ASSERT_TRUE(pending);
  // The question names the process from the snapshot, not the device "Pixel_8", since the process
  // is what would be ended.
  EXPECT_EQ(pending->title, "Quit “qemu-system-x86_64” (PID 100)?");
  EXPECT_EQ(pending->presenter, ConfirmedAction::Presenter::window);
  EXPECT_EQ(pending->mode, core::TerminationMode::quit);
  hub->confirmedAction().cancel();
}

// The default memory is 104'857'600 bytes, which the texts show as 105 MB. A missing `parent` is
// what can make a tool count as left behind.
DevTool tool(std::int32_t pid, std::string name, DevTool::Kind kind, std::optional<std::string> parent,
             std::uint64_t memory = 100 * 1024 * 1024, std::optional<std::string> project = "shop") {
  DevTool t;
  t.pid = pid;
  t.name = std::move(name);
  t.kind = kind;
  t.parent = std::move(parent);
  t.memoryBytes = memory;
  t.project = std::move(project);
  return t;
}

TEST(DevToolsView, SummariesAndConfirmations) {
  using K = DevTool::Kind;
  class NoTools final : public projects::DevToolSource {
   public:
    std::vector<DevTool> tools() override { return {}; }
  };
  DevToolsModel model(std::make_shared<NoTools>());
  EXPECT_EQ(DevToolsView::summary(model), "Background dev tools");
  model.apply({});
  EXPECT_EQ(DevToolsView::summary(model), "Background dev tools");
  model.apply({tool(1, "gopls", K::languageServer, "code")});
  EXPECT_EQ(DevToolsView::summary(model), "1 dev tool running, 105 MB");
  EXPECT_TRUE(model.leftBehind().empty());

  auto one = DevToolsView::quitRequest({tool(1, "gopls", K::languageServer, "code")});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->title, "Quit gopls?");
  EXPECT_EQ(one->confirmTitle, "Quit");
  EXPECT_EQ(one->message, "gopls (shop)\n\nFrees 105 MB. Your editor starts them again when it needs them.");
  EXPECT_EQ(one->targets, std::vector{core::TerminationTarget::process(1)});
  EXPECT_FALSE(DevToolsView::quitRequest({}));

  std::vector<DevTool> eight;
  // Six names are listed and the other two only counted. The memory adds up to 8 times
  // 104'857'600, or 838'860'800 bytes, hence 839 MB. These tools have no project, so no name is
  // followed by one in brackets.
  for (int i = 0; i < 8; ++i)
    eight.push_back(tool(10 + i, "ls" + std::to_string(i), K::languageServer, std::nullopt, 100 * 1024 * 1024,
                         std::nullopt));
  auto many = DevToolsView::quitRequest(eight);
  EXPECT_EQ(many->title, "Quit 8 dev tools left behind?");
  EXPECT_EQ(many->confirmTitle, "Quit 8");
  EXPECT_EQ(many->message,
            "ls0\nls1\nls2\nls3\nls4\nls5\nand 2 more\n\nFrees 839 MB. Your editor starts them again when it needs them.");
  // One watcher among seven language servers is enough to change the closing sentence, because the
  // promise that the editor starts them again wouldn't hold for it.
  eight[3].kind = K::watcher;
  EXPECT_TRUE(DevToolsView::quitRequest(eight)->message.ends_with(
      "Frees 839 MB. A watcher or test runner stays stopped until you start it again."));

  // watchman runs on its own: never left behind.
  model.apply({tool(1, "watchman", K::watcher, std::nullopt), tool(2, "tsserver", K::languageServer, std::nullopt)});
  ASSERT_EQ(model.leftBehind().size(), 1u);
  EXPECT_EQ(DevToolsView::leftBehindText(model.leftBehind()), "1 left behind, 105 MB");
  // Nine more rows add 387 to the height of one, so a row takes 43 and the rest of the table 42.
  EXPECT_EQ(DevToolsView::tableHeight(10), 472);
  EXPECT_EQ(DevToolsView::tableHeight(1), 85);
  EXPECT_EQ(DevToolsView::kindTitle(K::testRunner), "Test runner, watching");
}

core::ProjectBuilds builds(std::optional<double> recent, std::optional<double> earlier) {
  core::ProjectBuilds p;
  p.project = "shop";
  p.tool = "cargo";
  p.recentMedian = recent;
  p.earlierMedian = earlier;
  return p;
}

TEST(BuildTimes, MedianText) {
  struct Case {
    double recent, earlier;
    std::string text;
    TestTimesTone tone;
  };
  // A change is named only when it is large both as a share and in seconds. 50 against 40 is a
  // quarter more and ten seconds; 15 against 10 is half as much again but only five seconds, so it
  // stays neutral. On the way down, 40 against 50 counts as faster, while 81 against 100 falls
  // just short.
  const Case cases[] = {
      {50, 40, "Slower: 50s this week, was 40s", TestTimesTone::strain},
      {15, 10, "Usually 15s", TestTimesTone::secondary},
      {40, 50, "Faster: 40s this week, was 50s", TestTimesTone::good},
      {81, 100, "Usually 1m 21s", TestTimesTone::secondary},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildTimesTexts::usualText(builds(c.recent, c.earlier)), c.text);
    EXPECT_EQ(TestTimesTexts::usualTone(builds(c.recent, c.earlier)), c.tone);
  }
  // Without a recent median there is nothing to say. Without an earlier one there is nothing to
  // compare with, so the usual time stands alone.
  EXPECT_EQ(BuildTimesTexts::usualText(builds(std::nullopt, 40)), "");
  EXPECT_EQ(BuildTimesTexts::usualText(builds(30, std::nullopt)), "Usually 30s");
}

// Build runs by the `now` each load asks up to.
class Builds final : public checkup_fakes::PlainHistory, public core::BuildHistoryStore {
 public:
  std::expected<void, core::StoreError> saveRun(const core::BuildRun&) override { return {}; }
  std::expected<std::vector<core::BuildRun>, core::StoreError> builds(core::Date, core::Date to) override {
    core::BuildRun run;
    // The name carries the end of the asked range in seconds, so the finished list tells which
    // load it came from.
    run.project = "at " + std::to_string(static_cast<long long>(core::referenceSeconds(to)));
    run.tool = "cargo";
    run.start = to - std::chrono::seconds(60);
    run.end = to;
    return std::vector{run};
  }
  std::expected<std::vector<core::BuildRun>, core::StoreError> tests(core::Date, core::Date) override {
    return std::unexpected(core::StoreError{});
  }
};

TEST(BuildsModel, TheLatestMomentWinsWhicheverLoadEndsLast) {
  auto store = std::make_shared<Builds>();
  BuildsModel model;
  std::vector<std::function<void()>> held;
  auto runner = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
  model.load(store, now, runner);
  model.load(store, now + std::chrono::seconds(5), runner);
  // The newer load runs and delivers first. If the model simply kept the last answer to arrive,
  // the older one would then overwrite it with "at 900000000".
  held[1]();
  settle();
  held[0]();  // the older load ends last
  settle();
  ASSERT_EQ(model.projects().size(), 1u);
  EXPECT_EQ(model.projects()[0].project, "at 900000005");
  EXPECT_TRUE(model.tests().empty());  // a failed read is no runs
  EXPECT_TRUE(model.isLoaded());
  EXPECT_TRUE(model.slowerProjects().empty());
}

}  // namespace dev_pages_tests
}  // namespace ombrelith::ui
