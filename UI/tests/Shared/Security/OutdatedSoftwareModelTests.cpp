/*
 * Drives the model with a source that counts its calls, so the tests can tell a fresh read from a
 * reused one by the counts. The bench runs the model's tasks inline, which leaves only the queued
 * answers to deliver; an assertion made before that delivery would see the old state. Times are
 * passed in as offsets from one fixed start. Preferences and source outlive a remade model, which
 * is how a stored scan is carried into a new launch.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"

namespace ombrelith::ui {
namespace outdated_software_tests {

using core::InstalledSoftware;
using core::Vulnerability;

// Answers come back as queued calls, and an answer may queue the next step.
void deliverAll() {
  for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
}

const core::Date softwareStart = core::dateFromReference(800'000'000);
// Seconds after the fixed start: softwareAt(21'600) is six hours on.
core::Date softwareAt(double seconds) { return softwareStart + core::ReferenceClock::duration(seconds); }

// Fields not set here keep their defaults, so an item carries no findings of its own.
InstalledSoftware formula(std::string name, InstalledSoftware::Origin origin = InstalledSoftware::Origin::homebrew) {
  InstalledSoftware item;
  item.name = std::move(name);
  item.version = "1.0";
  item.origin = origin;
  return item;
}

class CountingSoftware final : public core::InstalledSoftwareSource {
 public:
  std::vector<InstalledSoftware> inventory() override {
    ++inventories;
    return list;
  }
  std::optional<core::VulnerabilityScan> vulnerabilities() override {
    ++scans;
    return scanAnswer;
  }
  // One line per name, so a plan for two formulae has size 2.
  std::vector<std::string> upgradePlan(const std::vector<std::string>& formulae) override {
    std::vector<std::string> plan;
    for (const auto& name : formulae) plan.push_back(name + " 1.0 \u2192 2.0");
    return plan;
  }
  core::UpgradeResult upgrade(const core::UpgradeConfirmation& confirmation) override {
    // Recorded before the result is known, so a failing upgrade counts as asked too.
    upgraded.push_back(confirmation.formulae);
    return {succeeds, ""};
  }
  std::vector<InstalledSoftware> list{formula("openssl@3"), formula("firefox", InstalledSoftware::Origin::homebrewCask)};
  // Both installed items have a finding here, the cask as well, so a test can show that the cask's
  // is not taken over.
  std::optional<core::VulnerabilityScan> scanAnswer =
      core::VulnerabilityScan{{{"openssl@3", {Vulnerability{"CVE-1", Vulnerability::Severity::high, "bad"}}},
                               {"firefox", {Vulnerability{"CVE-2", Vulnerability::Severity::critical, "worse"}}}},
                              {"skipped-one"}};
  int inventories = 0, scans = 0;
  bool succeeds = true;
  std::vector<std::vector<std::string>> upgraded;
};

// Members are built from the top and destroyed from the bottom: the folder must exist before the
// preferences take a path in it, and the model goes before the preferences it was given.
struct Bench {
  testing::TestFolder folder;
  core::Preferences defaults{folder / "prefs.json"};
  std::shared_ptr<CountingSoftware> source = std::make_shared<CountingSoftware>();
  std::unique_ptr<OutdatedSoftwareModel> model;

  explicit Bench(bool optedIn = true) {
    (void)defaults.setBool(OutdatedSoftwareModel::checksKey, optedIn);
    // Comes after the opt-in is written, so the model is built with the setting already in place.
    remake();
  }
  // Makes a new model over the same preferences and source. The stored scan and the counts carry
  // on, while anything held in the model is lost.
  void remake() {
    model = std::make_unique<OutdatedSoftwareModel>(defaults);
    model->setRunner([](std::function<void()> task) { task(); });
    model->setClock([] { return softwareAt(0); });
    // A fixed zone keeps results independent of the machine's own.
    model->setCalendar(core::LocalCalendar("UTC"));
    model->source = source;
  }
  // The caller's time decides what is stale; the model's own clock stays at 0 throughout.
  void refresh(bool force, double at) {
    model->refresh(force, softwareAt(at));
    deliverAll();
  }
};

TEST(OutdatedSoftwareModelTest, InventoryIsFreshForSixHoursAndTheScanForADay) {
  Bench bench;
  bench.refresh(false, 0);
  EXPECT_EQ(bench.source->inventories, 1);
  EXPECT_EQ(bench.source->scans, 1);
  // One second short of six hours (6 × 3600 = 21,600), so the inventory is reused.
  bench.refresh(false, 21'599);
  EXPECT_EQ(bench.source->inventories, 1);
  // The limit itself counts as stale: an age of exactly 21,600 s reads again.
  bench.refresh(false, 21'600);
  EXPECT_EQ(bench.source->inventories, 2);
  // The inventory is 64,799 s old and is read a third time, but the scan is one second short of
  // its day.
  bench.refresh(false, 86'399);
  EXPECT_EQ(bench.source->scans, 1);
  bench.refresh(false, 86'400);
  EXPECT_EQ(bench.source->scans, 2);
  bench.refresh(true, 86'401);  // forced: reads whatever the time
  // Reads at 0, 21,600, 86,399 and the forced one make four. At 86,400 the inventory was one
  // second old, so that refresh only scanned.
  EXPECT_EQ(bench.source->inventories, 4);
}

TEST(OutdatedSoftwareModelTest, TheSavedScanOutlivesTheModelAndCountsOnlyWithTheOptIn) {
  Bench bench;
  bench.refresh(false, 0);
  ASSERT_TRUE(bench.model->scan());
  EXPECT_EQ(bench.model->scan()->at, softwareAt(0));
  // Only the formula takes the scan's findings; the cask keeps its own (none).
  auto pairs = bench.model->needingAttention(softwareAt(10));
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first.name, "openssl@3");

  bench.remake();  // a new launch reads the stored scan
  ASSERT_TRUE(bench.model->scan());
  EXPECT_EQ(bench.model->scan()->skipped, std::vector<std::string>{"skipped-one"});

  (void)bench.defaults.setBool(OutdatedSoftwareModel::checksKey, false);
  // The remade model has not refreshed, so it gets its items by hand. Without them the next check
  // would pass on an empty list and prove nothing about the opt-in.
  bench.model->items = bench.source->list;
  EXPECT_TRUE(bench.model->needingAttention(softwareAt(10)).empty());
  bench.model->checkVulnerabilities(softwareAt(10));
  EXPECT_EQ(bench.source->scans, 1);
  // Opting out stops the use of the stored scan but does not delete it.
  EXPECT_TRUE(bench.defaults.jsonText(OutdatedSoftwareModel::scanKey));

  // Stored bytes of another shape: no scan, and they stay.
  (void)bench.defaults.setJSON(OutdatedSoftwareModel::scanKey, R"({"found":{},"skipped":[]})");
  bench.remake();
  EXPECT_FALSE(bench.model->scan());
  EXPECT_TRUE(bench.defaults.jsonText(OutdatedSoftwareModel::scanKey));
}

TEST(OutdatedSoftwareModelTest, UpgradeUpgradesExactlyTheConfirmedNamesInEitherOrder) {
  // A dialog may close before or after its button's action runs, so both orders must upgrade the
  // same names once.
  for (const bool dismissedFirst : {false, true}) {
    Bench bench;
    bench.model->prepareUpgrade({"openssl@3", "git"});
    deliverAll();
    ASSERT_TRUE(bench.model->confirming);
    EXPECT_EQ(bench.model->plan().size(), 2u);
    // A copy, since cancelling clears the confirmation that these names come from.
    const auto shown = bench.model->confirming->formulae;
    if (dismissedFirst) bench.model->cancelConfirmation();  // the dialog closed before its action ran
    bench.model->upgrade(shown);
    deliverAll();
    if (!dismissedFirst) bench.model->cancelConfirmation();
    ASSERT_EQ(bench.source->upgraded.size(), 1u) << dismissedFirst;
    EXPECT_EQ(bench.source->upgraded[0], (std::vector<std::string>{"openssl@3", "git"}));
    EXPECT_EQ(bench.model->outcome(), "Upgraded openssl@3 and git.");
    EXPECT_FALSE(bench.model->isUpgrading());
    // Nothing else in this bench reads the inventory, so the count of one belongs wholly to the
    // refresh after the upgrade.
    EXPECT_EQ(bench.source->inventories, 1);  // the forced refresh after it
  }
}

TEST(OutdatedSoftwareModelTest, NothingIsAskedOfTheSourceForAnEmptyOrMissingConfirmation) {
  Bench bench;
  bench.model->prepareUpgrade({});
  // Without names, upgrade has just the pending confirmation to go by, and an empty request has
  // made none.
  bench.model->upgrade();
  deliverAll();
  EXPECT_FALSE(bench.model->confirming);
  EXPECT_TRUE(bench.source->upgraded.empty());

  bench.refresh(false, 0);  // a fresh scan, so the refresh after the upgrade does not scan
  ASSERT_EQ(bench.source->scans, 1);
  bench.source->succeeds = false;
  // Names passed directly need no prepared confirmation.
  bench.model->upgrade({"openssl@3"});
  deliverAll();
  EXPECT_EQ(bench.model->outcome(),
            "Homebrew couldn't upgrade openssl@3. Run brew upgrade in a terminal to see why.");
  // One read from the refresh above and one after the failure.
  EXPECT_EQ(bench.source->inventories, 2);  // the forced refresh still runs
  EXPECT_EQ(bench.source->scans, 1);        // but no scan follows a failed upgrade
}

}  // namespace outdated_software_tests
}  // namespace ombrelith::ui
