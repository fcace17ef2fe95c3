/*
 * Covers a model that reads four parts of the system's security state in tasks and the functions
 * that put those readings into words. The tests replace the model's runner and clock, so they
 * decide when a task runs and what time it is. A finished task posts its reading back, so events
 * must be delivered before the model or its signals are looked at. Readings may arrive in any
 * order but are stored in a fixed one, and settings are reused while young enough. The text tests
 * need no model: they build the readings directly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "Core/Privacy/SecuritySource.h"
#include "UI/Pages/Security/SecurityText.h"
#include "UI/Shared/Security/SecurityModel.h"

namespace ombrelith::ui {
namespace security_model_tests {

using core::AppPermission;
using core::PermissionKind;

const core::Date securityStart = core::dateFromReference(800'000'000);
core::Date securityAt(double seconds) { return securityStart + core::ReferenceClock::duration(seconds); }

// Counts settings reads alone, as that is the reading the model may reuse; the other three
// readings are empty.
class CountingSecurity final : public core::SecuritySource {
 public:
  core::SecuritySettings settings() override {
    ++settingsReads;
    return answer;
  }
  core::PermissionsReading permissions() override { return core::PermissionsReading::read({}, {}); }
  std::vector<core::SystemExtensionItem> systemExtensions() override { return {}; }
  core::BrowserExtensionsReading browserExtensions() override { return {}; }
  // Mixes on, off and unknown values, so an equality check also shows that an unknown value comes
  // through as unknown.
  core::SecuritySettings answer{true, false, std::nullopt, std::nullopt, true, true};
  int settingsReads = 0;
};

// Holds the model's tasks so a test runs them in the order it likes.
struct HeldRunner {
  // In the order the model started them, so an index picks out one reading: 0 settings, 1
  // permissions, 2 system extensions, 3 browsers.
  std::vector<std::function<void()>> tasks;
  SecurityModel::Runner runner() {
    // The runner points back at this object, which must therefore stay in place while the model
    // can still start tasks.
    return [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
  }
};

void deliver() { QCoreApplication::sendPostedEvents(); }

TEST(SecurityModelTest, ReadingsAreStoredInTheirOrderWhateverOrderTheyArrive) {
  auto source = std::make_shared<CountingSecurity>();
  SecurityModel model(source);
  HeldRunner held;
  model.setRunner(held.runner());
  model.setClock([] { return securityAt(5); });
  // Each changed signal adds its name, so this list shows both the order of storing and whether
  // anything was announced at all.
  std::vector<std::string> order;
  QObject::connect(&model, &SecurityModel::settingsChanged, [&] { order.push_back("settings"); });
  QObject::connect(&model, &SecurityModel::permissionsChanged, [&] { order.push_back("permissions"); });
  QObject::connect(&model, &SecurityModel::systemExtensionsChanged, [&] { order.push_back("extensions"); });
  QObject::connect(&model, &SecurityModel::browsersChanged, [&] { order.push_back("browsers"); });
  bool done = false;
  model.load([&] { done = true; });
  ASSERT_EQ(held.tasks.size(), 4u);
  // The browsers and the permissions come first: nothing is stored yet.
  held.tasks[3]();
  held.tasks[1]();
  deliver();
  // Both readings have come in, yet they are held back until the settings, which go first, are
  // there.
  EXPECT_TRUE(order.empty());
  EXPECT_FALSE(model.permissions());
  // The settings release the permissions waiting behind them. The browsers stay held, since the
  // system extensions before them are still missing.
  held.tasks[0]();
  deliver();
  EXPECT_EQ(order, (std::vector<std::string>{"settings", "permissions"}));
  EXPECT_EQ(model.settingsReadAt(), securityAt(5));
  held.tasks[2]();
  deliver();
  EXPECT_EQ(order, (std::vector<std::string>{"settings", "permissions", "extensions", "browsers"}));
  // The callback runs once the last of the four has been stored.
  EXPECT_TRUE(done);

  // The same readings again redraw nothing, but the time moves on.
  model.setClock([] { return securityAt(50); });
  // The runner appends, so the tasks that have already run must go, or they would run again below.
  held.tasks.clear();
  model.load();
  for (auto& task : held.tasks) task();
  deliver();
  // Four signals from the first load and none from the second: an equal reading is not announced.
  EXPECT_EQ(order.size(), 4u);
  // The time must move even so, or unchanged settings would keep looking old and be read again and
  // again.
  EXPECT_EQ(model.settingsReadAt(), securityAt(50));
}

TEST(SecurityModelTest, CurrentSettingsReusesAReadingYoungerThanTenMinutes) {
  auto source = std::make_shared<CountingSecurity>();
  SecurityModel model(source);
  model.setRunner([](std::function<void()> task) { task(); });
  std::optional<core::SecuritySettings> got;
  // Clears the last answer first, so a value left from an earlier call can't pass for a new one.
  const auto ask = [&](double at) {
    got.reset();
    model.currentSettings(securityAt(at), [&](core::SecuritySettings s) { got = s; });
    deliver();
  };
  ask(1000);  // never read: reads, and keeps the caller's time
  EXPECT_EQ(source->settingsReads, 1);
  EXPECT_EQ(got, source->answer);
  // The model's clock was not set here, so this time can only be the one passed in.
  EXPECT_EQ(model.settingsReadAt(), securityAt(1000));
  ask(1599);  // 599 s on: reused
  EXPECT_EQ(source->settingsReads, 1);
  // Reuse must not renew the time. If it did, the next question at 1600 would find a reading one
  // second old and never read again.
  EXPECT_EQ(model.settingsReadAt(), securityAt(1000));
  // 1600 − 1000 = 600, and the limit itself counts as too old.
  ask(1600);  // 600 s on: read again
  EXPECT_EQ(source->settingsReads, 2);
  EXPECT_EQ(model.settingsReadAt(), securityAt(1600));
  // 100 − 1600 gives an age of −1500 s. A plain "less than 600" test would take that for young, so
  // a negative age has to count as stale.
  ask(100);  // the clock went back: read again
  EXPECT_EQ(source->settingsReads, 3);
  EXPECT_EQ(model.settingsReadAt(), securityAt(100));
}

TEST(SecurityModelTest, PermissionsGroupByKindAllowedFirstThenByNameIgnoringCase) {
  // Sets just the kind, the client and whether it is allowed; grouping and sorting depend on
  // these.
  const auto row = [](PermissionKind kind, std::string client, bool allowed) {
    return AppPermission{kind, std::move(client), false, allowed, std::nullopt, std::nullopt};
  };
  // Deliberately out of order: automation comes first in the input but last in the result, and the
  // denied app stands ahead of the allowed ones.
  const std::vector<AppPermission> rows = {
      row(PermissionKind::automation, "Auto", true), row(PermissionKind::camera, "Apple", false),
      row(PermissionKind::camera, "zoom", true),     row(PermissionKind::camera, "Beta", true),
      row(PermissionKind::camera, "alpha", true),    row(PermissionKind::camera, "ALPHA", true),
  };
  // The caller supplies the name to sort by; here it is the client itself.
  const auto groups = SecurityModel::groupPermissions(rows, [](const AppPermission& p) { return p.client; });
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, PermissionKind::camera);
  std::vector<std::string> names;
  // Apple would sort between alpha and Beta by name, but it is not allowed, so it comes after all
  // the allowed ones.
  for (const auto& item : groups[0].second) names.push_back(item.client);
  // Equal lower-cased names keep their order.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "ALPHA", "Beta", "zoom", "Apple"}));
  EXPECT_EQ(groups[1].first, PermissionKind::automation);
  // A kind without rows gets no group, so no rows give no groups.
  EXPECT_TRUE(SecurityModel::groupPermissions({}, [](const AppPermission&) { return ""; }).empty());
}

TEST(SecurityTextTest, SevenRowsWithTheKernelsProtectionsAndTheFirewallLast) {
  core::SecuritySettings onlyFirewall;
  // Off is a known state and differs from unset: this row must read false while the other six have
  // no value.
  onlyFirewall.firewall = false;
  // Another system's program assessment and integrity flags show no row.
  onlyFirewall.gatekeeper = true;
  onlyFirewall.systemIntegrity = true;
  const auto rows = SecurityText::settings(onlyFirewall);
  ASSERT_EQ(rows.size(), 7u);
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"filevault", "accesscontrol", "secureboot", "lockdown", "responses",
                                           "updates", "firewall"}));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(rows[i].isOn, std::nullopt);
  EXPECT_EQ(rows[6].isOn, false);
  EXPECT_EQ(SecurityText::stateWord(std::nullopt), "Unknown");
  // Runs parallel to the ids above; lockdown, updates and the firewall are the rows not marked
  // important.
  const std::vector<bool> important = {true, true, true, false, true, false, false};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].important, important[i]) << rows[i].id;
  // Without the kernel's files the three rows say so; the others are unknown.
  for (int i : {1, 2, 3}) EXPECT_EQ(SecurityText::stateWord(rows[i]), "Not available on this computer") << rows[i].id;
  // Unknown rather than not available: this row doesn't depend on the kernel's files.
  EXPECT_EQ(SecurityText::stateWord(rows[0]), "Unknown");
  // With no module named, the title falls back to the general term.
  EXPECT_EQ(rows[1].title, "Mandatory access control");
}

TEST(SecurityTextTest, KernelProtectionsReadAsTheyStand) {
  using core::ProtectionState;
  core::SecuritySettings settings;
  // The two numbers become the detail line: 38 profiles enforced and 2 that only log.
  settings.accessControl = {core::AccessControl::Module::appArmor, ProtectionState::on, 38, 2};
  settings.secureBoot = ProtectionState::off;
  settings.lockdown = {ProtectionState::on, "integrity"};
  auto rows = SecurityText::settings(settings);
  EXPECT_EQ(rows[1].title, "AppArmor");
  EXPECT_EQ(rows[1].isOn, true);
  EXPECT_EQ(rows[1].detail, "38 profiles enforced, 2 only logging");
  EXPECT_EQ(SecurityText::stateWord(rows[2]), "Off");
  EXPECT_EQ(rows[3].detail, "Integrity mode");

  // For SELinux, off is worded as permissive, and no profile counts are given or shown.
  settings.accessControl = {core::AccessControl::Module::seLinux, ProtectionState::off};
  // Unreadable gives "Unknown", whereas a protection the computer lacks gives "Not available on
  // this computer".
  settings.secureBoot = ProtectionState::unreadable;
  // The mode "none" adds nothing to a row that already says off, so its detail stays empty.
  settings.lockdown = {ProtectionState::off, "none"};
  rows = SecurityText::settings(settings);
  EXPECT_EQ(rows[1].title, "SELinux");
  EXPECT_EQ(rows[1].detail, "Permissive: it only logs what it would block");
  EXPECT_EQ(SecurityText::stateWord(rows[2]), "Unknown");
  EXPECT_EQ(rows[3].detail, "");
  // The note for the permission store's kinds names the store, not a system.
  EXPECT_EQ(SecurityText::unreadableNote({core::PermissionKind::camera, core::PermissionKind::microphone}),
            "The desktop's permission store didn't answer, so the sandboxed apps allowed to use Camera and "
            "Microphone can't be listed.");
}

TEST(SecurityTextTest, AccessSummariesAndExtensionKinds) {
  core::BrowserExtension extension;
  extension.permissions = {"<all_urls>", "https://example.org/*"};
  // Access to every site already covers the single site, which is therefore not listed beside it.
  EXPECT_EQ(SecurityText::accessSummary(extension), "Every website");
  extension.permissions = {"<all_urls>", "cookies", "downloads"};
  EXPECT_EQ(SecurityText::accessSummary(extension), "Every website \u00B7 Cookies \u00B7 Downloads");
  // A permission that reaches no user data is left out, and an empty list gets this wording in
  // place of a blank.
  extension.permissions = {"storage"};
  EXPECT_EQ(SecurityText::accessSummary(extension), "Nothing of yours");

  using K = core::SystemExtensionItem::Kind;
  const auto item = [](K kind, std::optional<std::string> category) {
    return core::SystemExtensionItem{kind, "x", "x", "", std::nullopt, std::move(category), true};
  };
  EXPECT_EQ(SecurityText::extensionKind(item(K::systemExtension, "driver_extension")), "Driver");
  // A category without wording of its own falls back to the kind.
  EXPECT_EQ(SecurityText::extensionKind(item(K::systemExtension, "other")), "System extension");
  EXPECT_EQ(SecurityText::extensionKind(item(K::kernelExtension, std::nullopt)), "Kernel module");
  // A known category wins over the kind: the same kernel extension without one reads "Kernel
  // module".
  EXPECT_EQ(SecurityText::extensionKind(item(K::kernelExtension, "network_extension")), "Network filter or VPN");
}

}  // namespace security_model_tests
}  // namespace ombrelith::ui
