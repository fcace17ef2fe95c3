/*
 * Checks the sheet's texts and row actions as plain functions, then the sheet itself against a
 * real model and a scripted source. In the sheet test a request goes to the model, the sheet
 * answers with a confirmation box, and the box's button leads back to the source, which records
 * the names it got. Events have to be processed after each step, because the box appears and goes
 * through the event loop. The rule under test is that the names the user saw are the names
 * upgraded, and that leaving the box upgrades nothing.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>

#include "../../Foundation/DialogKeys.h"
#include "Core/Developer/InstalledSoftwareSource.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/SystemName.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Security/OutdatedSoftwareSheet.h"

namespace ombrelith::ui {
namespace outdated_software_sheet_tests {

namespace T = OutdatedSoftwareTexts;
using core::InstalledSoftware;
using core::SoftwareConcern;
using Origin = InstalledSoftware::Origin;
using Kind = T::RowAction::Kind;

// Leaves latest, path, component and runtime unset; a test adds the ones its case depends on.
InstalledSoftware item(std::string name, Origin origin) {
  InstalledSoftware software;
  software.name = std::move(name);
  software.version = "1.0";
  software.origin = origin;
  return software;
}

TEST(OutdatedSoftwareTexts, EachRowOffersTheOneActionThatFits) {
  auto node18 = item("node@18", Origin::homebrew);
  // The runtime is what turns this Homebrew formula from an upgrade into a copied install command:
  // staying on node@18 would not leave the unsupported line.
  node18.runtime = core::Runtime{core::Runtime::Kind::node, "18"};
  const SoftwareConcern unsupported{SoftwareConcern::Unsupported{}};
  const SoftwareConcern outdated{SoftwareConcern::Outdated{}};
  auto updater = item("Zed", Origin::appUpdater);
  updater.component = "Sparkle 2.5";
  // Same item twice, differing in the path alone: with nothing to open there is no action to
  // offer.
  auto withPath = updater;
  withPath.path = "/opt/zed/zed.app";
  // Each case gives an item, its concern and the expected action; an empty action means the row
  // offers none.
  const struct {
    InstalledSoftware item;
    SoftwareConcern concern;
    T::RowAction action;
  } cases[] = {
      {node18, unsupported, {Kind::copy, "brew install node"}},
      {item("iterm2", Origin::homebrewCask), outdated, {Kind::copy, "brew upgrade --cask iterm2"}},
      {item("ruby", Origin::apple), outdated, {}},
      {updater, outdated, {}},
      {withPath, outdated, {Kind::open, "/opt/zed/zed.app"}},
      {item("wget", Origin::homebrew), outdated, {Kind::upgrade, "wget"}},
      {item("python", Origin::pyenv), unsupported, {Kind::copy, "pyenv install 3"}},
  };
  // The item's name in the failure message tells which row of the table went wrong.
  for (const auto& c : cases) EXPECT_EQ(T::rowAction(c.item, c.concern), c.action) << c.item.name;

  // The runtime with a replacement and the cask are not upgraded with the rest.
  const std::vector<T::Row> rows{{node18, unsupported},
                                 {item("wget", Origin::homebrew), outdated},
                                 {item("iterm2", Origin::homebrewCask), outdated},
                                 {item("jq", Origin::homebrew), SoftwareConcern{SoftwareConcern::Deprecated{}}}};
  // Names keep the order of the rows, and a deprecated formula counts as upgradable just as an
  // outdated one does.
  EXPECT_EQ(T::upgradableFormulae(rows), (std::vector<std::string>{"wget", "jq"}));

  // The line joins the concern and where the item comes from with a middle dot; for a
  // self-updating app the second part names its updater.
  EXPECT_EQ(T::concernLine(updater, outdated), "A newer version is out · Its built-in updater, Sparkle 2.5");
  EXPECT_EQ(T::concernLine(item("ruby", Origin::apple), outdated),
            "Comes with " + core::systemName() + ", and is updated with it · " + core::systemName());
  auto vulnerable = item("openssl@3", Origin::homebrew);
  vulnerable.vulnerabilities = {{"CVE-2024-1", core::Vulnerability::Severity::unknown, "A leak"},
                                {"CVE-2024-2", core::Vulnerability::Severity::unknown, "A crash"}};
  // An unknown severity must still read as a vulnerability: it is worded "not rated" and tinted
  // orange.
  const SoftwareConcern unrated{SoftwareConcern::Vulnerable{core::Vulnerability::Severity::unknown}};
  EXPECT_EQ(T::concernLine(vulnerable, unrated), "2 known vulnerabilities, the worst not rated · Homebrew");
  EXPECT_EQ(T::concernTint(unrated), T::Tint::orange);
  // One finding to a line with no trailing line break, and an empty string for an item without
  // findings.
  EXPECT_EQ(T::vulnerabilityList(vulnerable), "CVE-2024-1: A leak\nCVE-2024-2: A crash");
  EXPECT_EQ(T::vulnerabilityList(item("jq", Origin::homebrew)), "");
}

TEST(OutdatedSoftwareTexts, StatusAndEmptyTextsFollowTheCheck) {
  const auto now = core::dateFromReference(800'000'000);
  // A find result of 0 means the text starts with this phrase, so the rest of the wording stays
  // free to change.
  EXPECT_EQ(T::statusText(false, now, 3, now).find("End of life only."), 0u);
  // Opted in but without a time of a last check, which is a different state from being opted out.
  EXPECT_EQ(T::statusText(true, std::nullopt, 0, now), "Not checked for vulnerabilities yet.");
  EXPECT_NE(T::statusText(true, now - std::chrono::hours(2), 3, now).find("Homebrew couldn't check 3."),
            std::string::npos);
  EXPECT_NE(T::emptyDescription(false).find("Settings → Privacy"), std::string::npos);
  EXPECT_EQ(T::emptyDescription(true).find("Settings → Privacy"), std::string::npos);
  EXPECT_EQ(T::confirmationTitle({"wget", "node"}), "Upgrade wget and node?");
  // The plan comes first and a blank line sets it off from the warning.
  EXPECT_EQ(T::confirmationMessage({"wget 1.0 → 1.1"}).find("wget 1.0 → 1.1\n\nHomebrew updates itself"), 0u);
}

// Gives back the items a test sets and reports each upgrade as successful. It has no scan to
// offer, so concerns can come only from the items themselves.
class ScriptedSoftware final : public core::InstalledSoftwareSource {
 public:
  std::vector<InstalledSoftware> items;
  std::vector<std::vector<std::string>> upgraded;
  std::vector<InstalledSoftware> inventory() override { return items; }
  std::optional<core::VulnerabilityScan> vulnerabilities() override { return std::nullopt; }
  std::vector<std::string> upgradePlan(const std::vector<std::string>& formulae) override {
    std::vector<std::string> plan;
    for (const auto& name : formulae) plan.push_back(name + " 1.0 → 2.0");
    return plan;
  }
  core::UpgradeResult upgrade(const core::UpgradeConfirmation& confirmation) override {
    upgraded.push_back(confirmation.formulae);
    return {true, ""};
  }
};

// Several passes, because handling one event can queue another: an answer changes the model, and
// the sheet then reacts to the model.
void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

TEST(OutdatedSoftwareSheet, UpgradeUpgradesExactlyTheNamesTheConfirmationShowed) {
  testing::TestFolder folder;
  core::Preferences defaults{folder / "prefs.json"};
  OutdatedSoftwareModel model(defaults);
  model.setRunner([](std::function<void()> task) { task(); });
  auto source = std::make_shared<ScriptedSoftware>();
  auto wget = item("wget", Origin::homebrew);
  // A latest of 2.0 against the installed 1.0 gives the formula something to upgrade to.
  wget.latest = "2.0";
  auto jq = item("jq", Origin::homebrew);
  jq.latest = "2.0";
  source->items = {wget, jq};
  model.source = source;
  // Forced and settled before the sheet is built, so the sheet starts from a finished reading and
  // shows no progress bar.
  model.refresh(true, core::ReferenceClock::now());
  settle();
  OutdatedSoftwareSheet sheet(model);
  EXPECT_FALSE(sheet.findChild<QProgressBar*>());

  model.prepareUpgrade({"wget"});
  settle();
  ASSERT_TRUE(sheet.confirmation());
  EXPECT_EQ(sheet.confirmation()->text().toStdString(), "Upgrade wget?");
  // The model's list changes behind the dialog; "Upgrade" still upgrades
  // what the dialog named.
  model.confirming = core::UpgradeConfirmation{{"jq"}, core::ReferenceClock::now()};
  auto* box = sheet.confirmation();
  QAbstractButton* upgrade = nullptr;
  // Finds the button by its role, so the test doesn't depend on its label.
  for (auto* button : box->buttons())
    if (box->buttonRole(button) == QMessageBox::AcceptRole) upgrade = button;
  ASSERT_TRUE(upgrade);
  upgrade->click();
  settle();
  // Exactly one request, holding wget alone: jq, put in behind the box, never reached the source.
  EXPECT_EQ(source->upgraded, (std::vector<std::vector<std::string>>{{"wget"}}));
  EXPECT_TRUE(model.outcome());

  // Escape on a confirmation clears it.
  model.dismissOutcome();
  model.prepareUpgrade({"jq"});
  settle();
  ASSERT_TRUE(sheet.confirmation());
  // QDialog treats Escape as reject(), so this takes the same path as the key.
  sheet.confirmation()->reject();
  settle();
  EXPECT_FALSE(model.confirming);
  // The plan belongs to the confirmation and goes with it, so a later box can't show old lines.
  EXPECT_TRUE(model.plan().empty());
  // Still just the upgrade from the first part.
  EXPECT_EQ(source->upgraded.size(), 1u);

  // So does Return: Cancel is the default, never "Upgrade".
  model.prepareUpgrade({"jq"});
  settle();
  ASSERT_TRUE(sheet.confirmation());
  dialog_keys::pressReturn(*sheet.confirmation());
  settle();
  EXPECT_FALSE(sheet.confirmation());
  EXPECT_FALSE(model.confirming);
  EXPECT_EQ(source->upgraded.size(), 1u);
}

}  // namespace outdated_software_sheet_tests
}  // namespace ombrelith::ui
