/*
 * Checks the simulated sources that stand behind the live features: development servers, project
 * folders, databases, remote sessions, desk, drives, software, network, processes and security.
 * Sources are built from one fixed moment or a manual clock, and ages are compared as seconds
 * before that moment. Several tests read a source, change it or advance the clock, and read again,
 * so the order of their steps matters. Where only a timestamp should move, the test copies the old
 * one over the new and compares the whole value.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "Simulated/SimulatedDeskAndDrives.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedProcessSource.h"
#include "Simulated/SimulatedProjectSpace.h"
#include "Simulated/SimulatedSecurity.h"
#include "Simulated/SimulatedSoftwareAndNetwork.h"

namespace ombrelith::simulated {
namespace feature_sources_tests {

using namespace std::chrono_literals;

// Monday 2026-09-21 at 12:00 UTC. Being whole seconds, times and differences are exact as doubles
// and can be compared for equality.
constexpr double sourcesNowUnix = 1'789'992'000;
core::Date sourcesNow() { return core::ReferenceClock::fromUnixSeconds(sourcesNowUnix); }
double secondsBeforeNow(core::Date date) { return sourcesNowUnix - core::ReferenceClock::toUnixSeconds(date); }

std::vector<std::string> projectNames(SimulatedDevServers& servers) {
  std::vector<std::string> names;
  // Kept in a named local so that the list outlives the loop below.
  const auto projects = *servers.projects();
  for (const auto& project : projects) names.push_back(project.name);
  return names;
}

TEST(SimulatedDevServers, ProjectsAndStoppingServers) {
  SimulatedDevServers servers(sourcesNow());
  const auto projects = *servers.projects();
  EXPECT_EQ(projectNames(servers), (std::vector<std::string>{"docs-site", "storefront-web", "api", "ledger"}));
  ASSERT_EQ(projects[1].servers.size(), 2u);
  EXPECT_EQ(projects[1].servers[0].pid, 4101);
  EXPECT_EQ(projects[1].memoryBytes(), 848ull * 1024 * 1024);
  // Five hours before the moment the source was given.
  EXPECT_EQ(secondsBeforeNow(projects[1].servers[0].startedAt), 18'000);

  using T = core::TerminationTarget;
  // Each call acts on the same source, so the stops add up and later checks rely on earlier ones.
  // A failed answer is reported, then replaced by an empty result so that the test can go on.
  const auto stop = [&](T target) {
    auto answer = servers.terminate({std::move(target), core::TerminationMode::quit, sourcesNow()});
    EXPECT_TRUE(answer);
    return answer.value_or(core::TerminationResult{});
  };
  EXPECT_EQ(stop(T::processGroup(4101)).terminated, std::vector<std::int32_t>{4101});
  // One of the project's two servers is gone, so the project stays in its place in the list.
  EXPECT_EQ(servers.projects()->at(1).servers.size(), 1u);
  EXPECT_EQ(projectNames(servers)[1], "storefront-web");
  EXPECT_EQ(stop(T::process(4201)).terminated, std::vector<std::int32_t>{4201});
  // Process 4201 was the last server of docs-site, so the whole project drops out and the others
  // move up.
  EXPECT_EQ(projectNames(servers), (std::vector<std::string>{"storefront-web", "api", "ledger"}));
  // An app target, a container and an unknown process match nothing here. They come back as
  // neither terminated nor surviving, instead of as an error.
  for (auto target : {T::app("x", {4301}), T::container("c", "web"), T::process(9)}) {
    const auto result = stop(target);
    EXPECT_TRUE(result.terminated.empty() && result.survivors.empty());
  }
  EXPECT_EQ(servers.entries().size(), 3u);
}

TEST(SimulatedProjectSpaceScanner, FourProjectsLargestFirstWithOneProgressReport) {
  const core::Date now = core::dateFromReference(800'000'000);
  std::vector<std::pair<int, int>> progress;
  int found = 0;
  const auto projects = SimulatedProjectSpaceScanner(now).scan(
      [&](int done, int total) { progress.emplace_back(done, total); }, [&](const auto&) { ++found; });
  // The progress callback runs once, already at 4 of 4, and the found callback never runs: the
  // projects arrive only in the returned list.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{4, 4}}));
  EXPECT_EQ(found, 0);
  std::vector<std::string> names;
  std::vector<bool> stale;
  for (const auto& project : projects) {
    names.push_back(project.name);
    stale.push_back(project.isStale(now));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"android-app", "ingest", "storefront-web", "api"}));
  // Whether a project is stale is judged against the same moment the scanner was given, so the
  // flags do not change with the day the test runs.
  EXPECT_EQ(stale, (std::vector<bool>{true, true, false, false}));
  ASSERT_EQ(projects.size(), 4u);
  EXPECT_EQ(projects[0].totalSize(), 6'820'000'000u);
  EXPECT_EQ(projects[0].artifacts.front().kind, storage::ProjectArtifact::Kind::gradleBuild);
}

TEST(SimulatedDeveloperSources, DatabasesSessionsAndFolders) {
  SimulatedLocalDatabases databases(sourcesNow());
  const auto list = databases.databases();
  ASSERT_EQ(list.size(), 4u);
  // A second source built for the same moment gives an equal list.
  EXPECT_EQ(list, SimulatedLocalDatabases(sourcesNow()).databases());
  EXPECT_EQ(list[0].pids, (std::vector<std::int32_t>{812, 830, 831, 832, 833}));
  EXPECT_FALSE(list[3].isReadable);
  // An unreadable database has no connection count at all, which is not the same as a count of
  // zero. Its disk use is likewise absent.
  EXPECT_EQ(list[3].connections, std::nullopt);
  EXPECT_EQ(databases.diskUse(list[0])->bytes, 2'400'000'000u);
  // 37 days before now.
  EXPECT_EQ(secondsBeforeNow(*databases.diskUse(list[2])->lastWrite), 3'196'800);
  EXPECT_EQ(databases.diskUse(list[3]), std::nullopt);
  // Changing a copy's engine to MariaDB still yields no disk use, so that answer does not depend
  // on the original engine alone.
  auto maria = list[3];
  maria.engine = core::DatabaseEngine::mariadb;
  EXPECT_EQ(databases.diskUse(maria), std::nullopt);

  const auto sessions = SimulatedRemoteSessions(sourcesNow()).sessions();
  ASSERT_EQ(sessions.size(), 4u);
  // Only the lengths of the host names are pinned here, not their text.
  EXPECT_EQ(std::string(SimulatedRemoteSessions::bastionHost).size(), 19u);
  EXPECT_EQ(std::string(SimulatedRemoteSessions::buildHost).size(), 20u);
  EXPECT_EQ(std::string(SimulatedRemoteSessions::databaseHost).size(), 11u);
  EXPECT_EQ(std::string(SimulatedRemoteSessions::codeHost).size(), 10u);
  // The second session is reached through the first one's host, so the two must name it
  // identically.
  EXPECT_EQ(sessions[1].jump, sessions[0].host);
  // No value means it is unknown whether the forward listens; false would claim that it does not.
  EXPECT_EQ(sessions[1].forwards[0].isListening, std::nullopt);
  EXPECT_TRUE(sessions[1].forwards[1].isFromSocketOnly);
  EXPECT_EQ(sessions[3].startedBy, "git");

  int calls = 0;
  // The callback receives interim results. It runs once and already holds all six projects, the
  // same number as the final list.
  const auto glances = SimulatedProjectGlance(sourcesNow()).glances([&](const auto& interim) {
    ++calls;
    EXPECT_EQ(interim.size(), 6u);
  });
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(glances.size(), 6u);
  EXPECT_EQ(glances[0].name, "storefront-web");
  EXPECT_EQ(glances[5].name, "old-scripts");
  EXPECT_TRUE(glances[5].languages.empty());
  // The runtime version can be a requirement, not just an exact number.
  EXPECT_EQ(glances[4].runtime->version, ">=3.11");
}

TEST(SimulatedDeskAndDrives, FixedDeskHealthAndMovingCounters) {
  SimulatedDesk desk;
  const auto a = desk.sample(sourcesNow());
  auto b = desk.sample(sourcesNow() + 1h);
  // With the sample time evened out, equality shows that nothing else changed in the hour.
  b.at = a.at;
  EXPECT_EQ(a, b);
  const auto details = desk.details();
  ASSERT_EQ(details.displays.size(), 2u);
  EXPECT_TRUE(details.displays[0].isMain);
  EXPECT_EQ(details.displays[1].looksLikeWidth, 1'920);
  EXPECT_EQ(details.ports[0].carries.size(), 3u);
  EXPECT_EQ(details.devices[0].maker, "CalDigit, Inc.");
  EXPECT_EQ(SimulatedDriveHealth().health().at(0).bytesWritten, 18'400'000'000'000u);

  core::ManualClock clock(sourcesNow());
  // No list given means the demonstration's own drives; an empty list, as at the end of this test,
  // means no drives at all.
  SimulatedMountedDrives drives(std::nullopt, std::nullopt, clock);
  const auto external = drives.externalDrives();
  ASSERT_EQ(external.size(), 2u);
  // Twelve days ago.
  EXPECT_EQ(secondsBeforeNow(external[1].lastSeen), 1'036'800);
  drives.forget("sim-archive");
  // Forgetting the same drive again does nothing, and the other one stays.
  drives.forget("sim-archive");
  ASSERT_EQ(drives.externalDrives().size(), 1u);
  EXPECT_EQ(drives.externalDrives()[0].id, "sim-backup");
  const auto network = drives.networkDrives();
  ASSERT_EQ(network.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<core::NetworkDrive::NotResponding>(network[1].status));
  // Each call moves the counters by 40 and 10, so the first gives 1,000,040 and 200,010 and the
  // third 1,000,120 and 200,030. An extra call before this loop would shift every expected figure.
  for (std::uint64_t k = 1; k <= 3; ++k)
    EXPECT_EQ(drives.nfsCounters(), (core::NFSCounters{1'000'000 + 40 * k, 200'000 + 10 * k}));
  EXPECT_TRUE(SimulatedMountedDrives(std::vector<core::ExternalDrive>{}).externalDrives().empty());
}

TEST(SimulatedSoftwareAndNetwork, InventoryScanAndPlan) {
  SimulatedInstalledSoftware software;
  const auto items = software.inventory();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[1].deprecation, (core::InstalledSoftware::Deprecation{false, "unsupported"}));
  EXPECT_EQ(items[5].origin, core::InstalledSoftware::Origin::apple);
  const auto scan = *software.vulnerabilities();
  ASSERT_EQ(scan.found.size(), 1u);
  EXPECT_EQ(scan.found.at("openssl@3")[0].severity, core::Vulnerability::Severity::high);
  // A skipped package is listed apart from the findings, so that it is not taken for one without
  // vulnerabilities.
  EXPECT_EQ(scan.skipped, std::vector<std::string>{"sqlite"});
  // The plan has one line for each name, in the order asked for.
  EXPECT_EQ(software.upgradePlan({"gh", "openssl@3"}),
            (std::vector<std::string>{"gh \u2192 newest", "openssl@3 \u2192 newest"}));
  EXPECT_TRUE(software.upgradePlan({}).empty());
  // Upgrading nothing counts as success, with no output.
  EXPECT_EQ(software.upgrade({}), (core::UpgradeResult{true, ""}));
  EXPECT_EQ(SimulatedNetworkDetails().details()->wifi->channel, 149);
}

TEST(SimulatedSoftwareAndNetwork, InterfacesInDisplayOrderWithAFixedLease) {
  core::ManualClock clock(sourcesNow());
  SimulatedNetworkInterfaces source(clock);
  const auto first = source.interfaces();
  std::vector<std::string> names;
  for (const auto& i : first) names.push_back(i.name);
  // A Linux desktop's interfaces, none of macOS's own (awdl0, utun3, lo0).
  EXPECT_EQ(names,
            (std::vector<std::string>{"wlp2s0", "lo", "wg0", "enx3600000e244", "thunderbolt0", "virbr0"}));
  EXPECT_EQ(std::ranges::count_if(first, [](const auto& i) { return i.isPrimary; }), 1);
  // Without this check, two missing lease ends would compare equal below and prove nothing.
  ASSERT_TRUE(first[0].leaseEnds);
  clock.advance(1h);
  // The lease end is a fixed moment, not a span counted from each call: an hour later it is
  // unchanged.
  EXPECT_EQ(source.interfaces()[0].leaseEnds, first[0].leaseEnds);
  EXPECT_EQ(first[0].counters->errorsOut, 3u);
}

TEST(SimulatedWiFiScan, TheSameNeighbourhoodStampedWithTheCall) {
  core::ManualClock clock(sourcesNow());
  SimulatedWiFiScan source(clock);
  const auto first = *source.scan().scan();
  EXPECT_EQ(first.at, sourcesNow());
  ASSERT_EQ(first.heard.size(), 9u);
  // The network in use is the first one heard, so its channel and strength must agree with the
  // scan's own figures.
  EXPECT_EQ(first.heard[0].channel, first.own);
  EXPECT_EQ(first.heard[0].rssi, first.ownRSSI);
  EXPECT_EQ(first.allowed.size(), 13u);
  EXPECT_TRUE(
      std::ranges::all_of(first.allowed, [](const auto& c) { return c.band == core::NetworkDetails::Band::ghz5; }));
  clock.advance(1min);
  auto second = *source.scan().scan();
  EXPECT_NE(second.at, first.at);
  // The scan time is the only field allowed to differ after a minute.
  second.at = first.at;
  EXPECT_EQ(second, first);
}

TEST(SimulatedProcessSource, CountersGrowAndIdsMatchTheCatalog) {
  const core::Date booted = sourcesNow();
  // Two sources share seed 7 and must agree exactly; seed 8 must change the figures but keep the
  // process ids and parents.
  SimulatedProcessSource source(7, booted), same(7, booted), other(8, booted);
  const auto first = *source.sample();
  ASSERT_EQ(first.size(), 28u);
  EXPECT_EQ(first, *same.sample());
  const auto otherFirst = *other.sample();
  EXPECT_NE(first, otherFirst);
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(first[k].pid, otherFirst[k].pid);
    EXPECT_EQ(first[k].parentPID, otherFirst[k].parentPID);
    // Whole-number division, so an odd write count rounds the read count down.
    EXPECT_EQ(first[k].diskReadBytes, first[k].diskWriteBytes / 2);
  }
  // Firefox's first process at tick 0: one sample's figures at its load.
  const double load = source.loads()[0].value(0);
  // This comes to 0.64 times the load. A load of 0.5 gives about 0.32, so 320 ms of processor
  // time, 640,000,000 nJ and a footprint of 525,000,000 bytes. The casts cut off fractions, so
  // regrouping the factors could move a result by one.
  const double share = 0.16 * load / 4 * 16;
  EXPECT_EQ(first[0].cpuTime, std::chrono::milliseconds(static_cast<std::int64_t>(share * 1'000)));
  EXPECT_EQ(first[0].energyNJ, static_cast<std::uint64_t>(share * 2'000'000'000));
  EXPECT_EQ(first[0].footprintBytes, static_cast<std::uint64_t>((0.9 + 0.2 * load) * 2'100'000'000 / 4));
  // The result of the search is used unchecked, so ask only for ids known to be in the sample.
  const auto byPID = [&](std::int32_t pid) { return *std::ranges::find(first, pid, &core::ProcessReading::pid); };
  EXPECT_EQ(byPID(1000).parentPID, 1);
  EXPECT_EQ(byPID(802).name, "node");
  EXPECT_EQ(byPID(803).parentPID, 800);
  EXPECT_EQ(byPID(1103).uid, 0u);
  EXPECT_EQ(byPID(600).uid, 1000u);  // the first regular user, as Debian numbers it
  EXPECT_FALSE(byPID(1103).isComplete);
  EXPECT_EQ(byPID(600).executablePath, "/usr/bin/code");

  // The skip list names the first two processes, yet their readings still come back complete.
  const auto second = *source.sampleSkippingUsage({400, 401});
  EXPECT_GE(second[0].cpuTime, first[0].cpuTime);
  EXPECT_TRUE(second[0].isComplete);
  // The second sample expects the tick 1 figure doubled, not the sum of ticks 0 and 1. Truncation
  // comes before the doubling: a load of 0.5 at tick 1 gives about 640,000,000 twice, or
  // 1,280,000,000.
  EXPECT_EQ(second[0].energyNJ,
            static_cast<std::uint64_t>(0.16 * source.loads()[0].value(1) / 4 * 16 * 2'000'000'000) * 2);
}

TEST(SimulatedProcessSource, ResolverArgumentsAndPhotos) {
  std::vector<core::ProcessReading> readings(5);
  // Two catalogue processes, one system process and two unknown ones. The unknown ones take the
  // reading's name, so 1200 at index 3 becomes proc3.
  const std::int32_t pids[] = {400, 403, 1103, 1200, 250};
  for (std::size_t k = 0; k < 5; ++k) {
    readings[k].pid = pids[k];
    readings[k].name = "proc" + std::to_string(k);
  }
  const auto apps = SimulatedAppResolver().resolve(readings);
  EXPECT_EQ(apps.at(400).id, "org.mozilla.firefox");
  EXPECT_EQ(apps.at(403).id, "org.mozilla.firefox");
  EXPECT_EQ(apps.at(1103), core::AppIdentity::system());
  EXPECT_EQ(apps.at(1200), core::AppIdentity::other("proc3"));
  EXPECT_EQ(apps.at(250), core::AppIdentity::other("proc4"));

  SimulatedProcessArguments arguments;
  // Ids divisible by three, zero and negative ones included, get two arguments; the others get the
  // single renderer flag.
  for (std::int32_t pid : {0, 3, -3}) EXPECT_EQ(arguments.arguments(pid).size(), 2u) << pid;
  for (std::int32_t pid : {1, 2, 1000})
    EXPECT_EQ(arguments.arguments(pid), std::vector<std::string>{"--type=renderer"});

  // The demonstration's Linux desktop holds no Photos library; one given is
  // measured by its path.
  EXPECT_TRUE(SimulatedPhotosLibrary().report().empty());
  const core::PhotosLibraryReport library{SimulatedPhotosLibrary::demoLibraryPath,
                                          core::PhotosLibraryReport::Measured{{84'000'000'000}}};
  SimulatedPhotosLibrary photos(std::vector<core::PhotosLibraryReport>{library});
  EXPECT_EQ(photos.measure(SimulatedPhotosLibrary::demoLibraryPath), library);
  // A path that is not in the list still gives a report for that path, with an empty measurement
  // instead of an error.
  EXPECT_EQ(photos.measure("/elsewhere"),
            (core::PhotosLibraryReport{"/elsewhere", core::PhotosLibraryReport::Measured{}}));
  SimulatedPhotosLibrary none(std::vector<core::PhotosLibraryReport>{});
  EXPECT_TRUE(none.report().empty());
  // With an empty list, even the demonstration's path has nothing measured.
  EXPECT_EQ(none.measure(SimulatedPhotosLibrary::demoLibraryPath).state,
            core::PhotosLibraryReport::State{core::PhotosLibraryReport::Measured{}});
}

TEST(SimulatedSecurity, SettingsPermissionsExtensionsAndProfiles) {
  core::ManualClock clock(sourcesNow());
  SimulatedSecurity security(clock);
  const auto settings = security.settings();
  // No value means the setting does not apply here; it must not be read as off.
  EXPECT_EQ(settings.gatekeeper, std::nullopt);
  EXPECT_EQ(settings.systemIntegrity, std::nullopt);
  EXPECT_EQ(settings.accessControl.state, core::ProtectionState::on);
  EXPECT_EQ(settings.secureBoot, core::ProtectionState::on);
  EXPECT_EQ(settings.lockdown.mode, "integrity");
  // Throws, and so fails the test, if the permissions could not be read.
  const auto permissions = std::get<core::PermissionsReading::Read>(security.permissions().value).permissions;
  ASSERT_EQ(permissions.size(), 5u);
  // Only the kinds the desktop's permission store keeps.
  for (const auto& p : permissions)
    EXPECT_TRUE(p.kind == core::PermissionKind::camera || p.kind == core::PermissionKind::microphone) << p.client;
  EXPECT_FALSE(permissions[4].allowed);
  // 40 days ago.
  EXPECT_EQ(secondsBeforeNow(*permissions[0].changed), 3'456'000);
  const auto browsers = security.browserExtensions();
  ASSERT_EQ(browsers.extensions.size(), 4u);
  // An extension may be on, off or unknown; no value stands for unknown.
  EXPECT_EQ(browsers.extensions[0].isOn, std::nullopt);
  EXPECT_EQ(browsers.extensions[2].isOn, false);
  for (const auto& e : browsers.extensions) {
    EXPECT_NE(e.browser, core::Browser::safari);
    if (e.browser != core::Browser::chrome && e.browser != core::Browser::chromium) continue;
    EXPECT_EQ(e.identifier.size(), 32u);
    // Chrome and Chromium identifiers are 32 letters from a to p, so other browsers are passed
    // over above.
    EXPECT_EQ(e.identifier.find_first_not_of("abcdefghijklmnop"), std::string::npos);
  }
  EXPECT_EQ(security.systemExtensions().at(0).teamID, "ABCDE12345");

  SimulatedProfiles profiles(clock);
  const auto reading = profiles.profiles();
  EXPECT_EQ(reading.enrollment, (core::ManagementEnrollment{false, false}));
  ASSERT_EQ(reading.profiles.size(), 2u);
  // 120 days ago.
  EXPECT_EQ(secondsBeforeNow(*reading.profiles[1].installed), 10'368'000);
  EXPECT_EQ(reading.profiles[1].payloads.size(), 2u);

  // A day later only the dates move.
  clock.advance(24h);
  const auto later = std::get<core::PermissionsReading::Read>(security.permissions().value).permissions;
  // The helper still measures from the original moment. The date moved forward with the clock, so
  // it now lies 39 days before it instead of 40.
  EXPECT_EQ(secondsBeforeNow(*later[0].changed), 3'456'000 - 86'400);
  auto moved = later;
  // One date is enough to undo the move because the permissions all share it in the first reading.
  // An entry given its own date would need its own counterpart here.
  for (auto& p : moved) p.changed = permissions[0].changed;
  EXPECT_EQ(moved, permissions);
}

}  // namespace feature_sources_tests
}  // namespace ombrelith::simulated
