/*
 * Checks two sources of software updates: the history that apt writes, parsed into runs and then
 * matched to the system and to given apps, and the pending updates that PackageKit reports over
 * D-Bus. The history tests read fixture folders and use a bus that cannot be opened. The
 * PackageKit test starts a private bus with a fake service on it, which has to be ready before the
 * client connects. The last test asks the machine itself and limits the time taken.
 */
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <iostream>
#include <string>
#include <vector>

#include "Core/Foundation/SystemName.h"
#include "Sampling/LiveSoftwareUpdates.h"
#include "Testing/FakeBusService.h"
#include "Testing/Fixtures.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace live_software_updates_tests {

using Action = AptTransaction::Change::Action;

const auto aptFixtures = ombrelith::testing::fixtures / "apt";

// An opener that always fails with the kind absent, so tests of the history never reach a real
// PackageKit.
LiveSoftwareUpdates::BusOpener noUpdatesBus() {
  return [] {
    return std::expected<platform::Bus, platform::BusError>(std::unexpect,
                                                            platform::BusError{platform::BusError::Kind::absent});
  };
}

// The log gives times without a zone, so the calendar passed in decides which moment they mean.
TEST(AptHistory, RunsAndWhatTheyInstalledInLocalTime) {
  const core::LocalCalendar berlin("Europe/Berlin");
  const auto runs = LiveSoftwareUpdates::parseHistory(
      ombrelith::testing::TestFolder::read(aptFixtures / "log" / "history.log"), berlin);
  ASSERT_EQ(runs.size(), 3u) << "a block whose start cannot be read is left out";
  // Reading 10:15:22 as UTC would give 1709288122, an hour or 3600 seconds too late.
  EXPECT_EQ(runs[0].start, core::ReferenceClock::fromUnixSeconds(1709284522)) << "10:15:22 in Berlin is 09:15:22 UTC";
  EXPECT_EQ(runs[0].changes, (std::vector<AptTransaction::Change>{{Action::upgrade, "libssl3", "3.0.13-1~deb12u1"},
                                                                  {Action::upgrade, "openssl", "3.0.13-1~deb12u1"}}));
  EXPECT_EQ(runs[1].changes, (std::vector<AptTransaction::Change>{{Action::install, "gimp-data", "2.10.34-1"},
                                                                  {Action::install, "gimp", "2.10.34-1"}}));
  // Entries that cannot be read are skipped, the rest of the line kept;
  // removals install nothing.
  EXPECT_EQ(runs[2].changes,
            (std::vector<AptTransaction::Change>{{Action::upgrade, "firefox-esr", "115.9.1esr-1~deb12u1"},
                                                 {Action::upgrade, "base-files", "12.5"},
                                                 {Action::downgrade, "curl", "7.88.1-10+deb12u5"}}));

  // In turn: no text, changes without a start, a thirteenth month, a time without seconds, and an
  // entry whose bracket is never closed. The last has a readable start, so a run may come back as
  // long as it holds no changes.
  for (const char* odd :
       {"", "Upgrade: a:amd64 (1, 2)\n", "Start-Date: 2024-13-01  10:00:00\nInstall: a (1)\n",
        "Start-Date: 2024-03-01 10:00\nInstall: a (1)\n", "Start-Date: 2024-03-01  10:00:00\nUpgrade: a (1, 2\n"}) {
    const auto parsed = LiveSoftwareUpdates::parseHistory(odd, berlin);
    // The size is tested first, since parsed[0] does not exist when nothing was parsed.
    EXPECT_TRUE(parsed.empty() || parsed[0].changes.empty()) << odd;
  }
}

TEST(LiveSoftwareUpdates, TheSystemsReleasesAndTheAppsPackagesSinceADate) {
  const core::LocalCalendar utc("UTC");
  // With a UTC calendar the dates expected below are the very times written in the log.
  LiveSoftwareUpdates updates({aptFixtures / "log", aptFixtures / "dpkg-info"}, noUpdatesBus(), utc);
  using Kind = core::AppIdentity::Kind;
  const core::AppIdentity firefox{"firefox-esr", "Firefox ESR", "firefox-esr",
                                  "/usr/share/applications/firefox-esr.desktop", Kind::app};
  const core::AppIdentity gimp{"gimp", "GIMP", "gimp", "/usr/share/applications/gimp.desktop", Kind::app};
  // No package in the log belongs to this app, so it adds nothing to the result.
  const core::AppIdentity editor{"org.gnome.TextEditor", "Text Editor", "org.gnome.TextEditor",
                                 "/usr/share/applications/org.gnome.TextEditor.desktop", Kind::app};
  // Differs from gimp in its kind alone, and the next copy in its path under /System/ alone.
  // Neither may be given an update, or GIMP would be listed more than once for the same run.
  auto asOther = gimp;
  asOther.kind = Kind::other;
  auto underSystem = gimp;
  underSystem.iconKey = "/System/gimp.desktop";

  const auto all = updates.installedUpdates({firefox, gimp, editor, asOther, underSystem}, utc.date(2024, 2, 1));
  const auto system = core::systemName();
  // Entries without an app are the system's own. Their version is that of base-files: 12.5 is what
  // the parsing test finds for it in the same log. Packages that are neither this nor a given
  // app's, such as curl or gimp-data, produce no entry.
  const std::vector<core::InstalledUpdate> expected = {
      {std::nullopt, system, "12.5", utc.date(2024, 3, 9, 7, 30)},
      {firefox, "Firefox ESR", "115.9.1esr-1~deb12u1", utc.date(2024, 3, 9, 7, 30)},
      {gimp, "GIMP", "2.10.34-1", utc.date(2024, 3, 5, 18, 40, 2)},
      {std::nullopt, system, "12.4+deb12u5", utc.date(2024, 2, 10, 9, 2, 11)},
  };
  EXPECT_EQ(all, expected) << "newest first; the system before apps at the same time; older rotation read too";

  // Two entries although one app is given, because the system's update from the same run is
  // reported whichever apps are asked about. GIMP's run on 5 March is earlier than the date.
  const auto exactly = updates.installedUpdates({firefox}, utc.date(2024, 3, 9, 7, 30));
  EXPECT_EQ(exactly.size(), 2u) << "a run exactly at the date counts";
  LiveSoftwareUpdates nowhere({"/nonexistent", "/nonexistent"}, noUpdatesBus(), utc);
  // Folders that do not exist count as an empty history, not as an error.
  EXPECT_TRUE(nowhere.installedUpdates({firefox}, utc.date(2000, 1, 1)).empty());
  EXPECT_TRUE(nowhere.pendingUpdates().empty()) << "no PackageKit, no pending updates";
}

// A stand-in PackageKit: one transaction that lists two updates and finishes.
struct FakePackageKit {
  // The path returned here must be the one that serve() registers the transaction under and that
  // getUpdates() sends its signals from.
  static int create(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, "o", "/1"); }
  // The signals go out before the reply, so a client has to be listening for them before it calls
  // GetUpdates, or it would miss even Finished.
  static int getUpdates(sd_bus_message* call, void*, sd_bus_error*) {
    sd_bus* bus = sd_bus_message_get_bus(call);
    const char* path = "/1";
    const char* transaction = "org.freedesktop.PackageKit.Transaction";
    // The package is one string of four parts split by semicolons, starting with name and version.
    // Here the version is 115.10.0esr-1~deb12u1.
    sd_bus_emit_signal(bus, path, transaction, "Package", "uss", 1u,
                       "firefox-esr;115.10.0esr-1~deb12u1;amd64;debian-security", "Mozilla Firefox");
    // An empty version still makes an update, reported with no version.
    sd_bus_emit_signal(bus, path, transaction, "Package", "uss", 1u, "tzdata;;all;debian", "time zones");
    // Without a name there is nothing to report, so this one must not appear in the result.
    sd_bus_emit_signal(bus, path, transaction, "Package", "uss", 1u, ";1.0;amd64;x", "no name");
    sd_bus_emit_signal(bus, path, transaction, "Finished", "uu", 1u, 120u);
    return sd_bus_reply_method_return(call, "");
  }
  void serve(sd_bus* bus) {
    // Static because sd-bus keeps a pointer to the table instead of copying it, so the table must
    // outlive the registration.
    static const sd_bus_vtable manager[] = {SD_BUS_VTABLE_START(0),
                                            SD_BUS_METHOD("CreateTransaction", "", "o", create, 0), SD_BUS_VTABLE_END};
    static const sd_bus_vtable transaction[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetUpdates", "t", "", getUpdates, 0), SD_BUS_SIGNAL("Package", "uss", 0),
        SD_BUS_SIGNAL("Finished", "uu", 0), SD_BUS_VTABLE_END};
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/PackageKit", "org.freedesktop.PackageKit", manager, this);
    sd_bus_add_object_vtable(bus, nullptr, "/1", "org.freedesktop.PackageKit.Transaction", transaction, this);
  }
};

TEST(LiveSoftwareUpdatesBus, PendingUpdatesFromPackageKit) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  // Declared before the service, so it is destroyed after it: the service's callback refers to the
  // fake, and the bus holds a pointer to it.
  FakePackageKit fake;
  ombrelith::testing::FakeBusService service(bus.address(), "org.freedesktop.PackageKit",
                                             [&](sd_bus* b) { fake.serve(b); });
  ASSERT_TRUE(service.isReady());
  // Copied into the opener by value, so the opener does not depend on the bus object.
  const auto address = bus.address();
  LiveSoftwareUpdates updates(
      {"/nonexistent", "/nonexistent"}, [address] { return platform::Bus::at(address); }, core::LocalCalendar("UTC"));
  // Two of the three packages sent, in the order of their signals.
  EXPECT_EQ(updates.pendingUpdates(),
            (std::vector<core::PendingUpdate>{{"firefox-esr", "115.10.0esr-1~deb12u1"}, {"tzdata", std::nullopt}}));
}

// This machine's apt history and PackageKit, within the limit.
TEST(LiveSoftwareUpdatesLive, AnswersOnThisMachine) {
  LiveSoftwareUpdates updates;
  const auto start = std::chrono::steady_clock::now();
  const auto pending = updates.pendingUpdates();
  // With no apps given, only the system's own updates can come back.
  const auto installed = updates.installedUpdates({}, core::dateFromReference(0));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "pending " << pending.size() << ", system updates installed since 2001 " << installed.size() << ", "
            << took << " s\n";
  // One limit for both questions together, the bus and the log files.
  EXPECT_LT(took, 15.0);
}

}  // namespace live_software_updates_tests
}  // namespace ombrelith::sampling
