#include <gtest/gtest.h>

#include <algorithm>

#include "App/AppModel.h"
#include "StandInHelperSwitch.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::app {
namespace app_model_tests {

// Writes its own name into each entry, so a test can tell the old pipeline from the new one. It
// keeps a reference to the journal, which must therefore outlive it.
class JournalPipeline final : public RunningPipeline {
 public:
  JournalPipeline(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void cancel() override { journal_.push_back("cancel " + name_); }
  void flushStore() override { journal_.push_back("flush " + name_); }
  void setAlertSettings(const core::AlertSettings&) override { journal_.push_back("settings " + name_); }
  void evaluateSystemRules(const alerts::SystemAlertInputs&, core::Date) override {
    journal_.push_back("system rules " + name_);
  }

 private:
  std::vector<std::string>& journal_;
  std::string name_;
};

// The helper, the hooks and the factory capture this bench by address, so it must stay where it
// was created while a model uses it.
struct ModelBench {
  testing::TestFolder folder;
  core::Preferences defaults{folder / "prefs.json"};
  std::vector<std::string> journal;
  int built = 0;
  std::unique_ptr<HelperSwitch> helper = testing_support::standInHelperSwitch([this] { journal.push_back("helper"); });

  AppModel::Hooks hooks() {
    // The step name is copied into the inner lambda, because the hook runs long after this
    // function has returned.
    auto note = [this](std::string name) { return [this, name] { journal.push_back(name); }; };
    AppModel::Hooks h;
    h.checkDigests = note("digests");
    h.setPerAppVolume = [this](bool on) { journal.push_back(on ? "volume on" : "volume off"); };
    h.startObservers = note("observers");
    h.watchNetworkPath = note("network path");
    h.stopObservers = note("observers off");
    h.startTimeInFront = note("time in front");
    h.flushTimeInFront = note("flush time in front");
    h.shutdownAudio = note("audio off");
    return h;
  }

  AppModel::PipelineFactory factory() {
    return [this](bool simulated) {
      // The number counts builds across both modes, so starting live and switching once gives
      // live#1 and then demo#2.
      std::string name = (simulated ? "demo#" : "live#") + std::to_string(++built);
      journal.push_back("build " + name);
      return std::make_unique<JournalPipeline>(journal, name);
    };
  }
};

TEST(AppModel, StartsItsServicesInOrder) {
  ModelBench bench;
  AppModel model(bench.defaults, true, *bench.helper, bench.hooks(), bench.factory());
  EXPECT_EQ(bench.journal, (std::vector<std::string>{"helper", "build live#1", "digests", "volume off", "observers",
                                                     "network path", "time in front"}));
}

TEST(AppModel, WithoutServicesStartsNothing) {
  ModelBench bench;
  // Stored before the model is constructed, so that it comes up in simulated mode without being
  // switched.
  bench.defaults.setBool("simulatedData", true);
  AppModel model(bench.defaults, false, *bench.helper, bench.hooks(), bench.factory());
  EXPECT_TRUE(model.isSimulated());
  model.setSimulated(false);
  EXPECT_TRUE(bench.journal.empty());
  EXPECT_EQ(model.pipeline(), nullptr);
}

TEST(AppModel, ModeSwitchRebuildsOnceAndFlushesTheOldStoreLast) {
  ModelBench bench;
  // No hooks are given here, which leaves only pipeline steps in the journal once the start-up
  // entries are cleared.
  AppModel model(bench.defaults, true, *bench.helper, {}, bench.factory());
  bench.journal.clear();
  testing::LogCapture log("app", "model");

  model.setSimulated(false);  // the same value: nothing at all
  EXPECT_TRUE(bench.journal.empty());
  EXPECT_EQ(log.count("Simulated data"), 0u);

  model.setSimulated(true);
  // The old pipeline is cancelled before its successor is built but flushed only afterwards, so it
  // has to stay alive through the build.
  EXPECT_EQ(bench.journal, (std::vector<std::string>{"cancel live#1", "build demo#2", "flush live#1"}));
  EXPECT_EQ(bench.defaults.boolean("simulatedData"), true);
  EXPECT_EQ(log.count("Simulated data on"), 1u);
  EXPECT_FALSE(model.timeInFrontMayRecord());

  bench.journal.clear();
  model.setSimulated(false);
  EXPECT_EQ(bench.journal, (std::vector<std::string>{"cancel demo#2", "build live#3", "flush demo#2"}));
  // Nothing is stored under recordsTimeInFront yet, so an unset preference counts as on. Both live
  // mode and the preference are needed.
  EXPECT_TRUE(model.timeInFrontMayRecord());
  bench.defaults.setBool("recordsTimeInFront", false);
  EXPECT_FALSE(model.timeInFrontMayRecord());
}

TEST(AppModel, ObserversStartOnceAfterThePipelineAndStopFirstAtShutdown) {
  ModelBench bench;
  AppModel model(bench.defaults, true, *bench.helper, bench.hooks(), bench.factory());
  // A mode switch rebuilds the pipeline only: the observers keep running.
  model.setSimulated(true);
  model.setSimulated(false);
  auto count = [&](const std::string& step) { return std::ranges::count(bench.journal, step); };
  EXPECT_EQ(count("observers"), 1);
  EXPECT_EQ(count("network path"), 1);
  EXPECT_EQ(count("observers off"), 0);

  bench.journal.clear();
  model.shutdown();
  // Two switches after the start make the running pipeline the third one built, hence live#3.
  // Observers stop before anything is flushed.
  EXPECT_EQ(bench.journal,
            (std::vector<std::string>{"observers off", "flush time in front", "flush live#3", "audio off"}));
}

TEST(AppModel, AlertSettingsReachTheStoreAndTheRunningMonitorOnly) {
  ModelBench bench;
  core::AlertSettings settings;
  settings.mutedAppIDs = {"org.noisy"};
  AppModel idle(bench.defaults, false, *bench.helper, {}, bench.factory());
  idle.alertSettingsChanged(settings);
  EXPECT_TRUE(bench.journal.empty());
  // Without a pipeline the settings must still be stored, ready for a later start.
  EXPECT_EQ(core::readStoredAlertSettings(bench.defaults).mutedAppIDs, settings.mutedAppIDs);

  AppModel running(bench.defaults, true, *bench.helper, {}, bench.factory());
  running.alertSettingsChanged(settings);
  // The idle model built nothing, so the running one gets number 1. Only the last entry matters,
  // as start-up entries come before it.
  EXPECT_EQ(bench.journal.back(), "settings live#1");
}

}  // namespace app_model_tests
}  // namespace ombrelith::app
