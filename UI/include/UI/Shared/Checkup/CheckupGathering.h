#pragma once

// The one gathering of everything the checkup rules read, from the hub: the
// live snapshot, the recorded history (through whichever of its facets the
// store offers), the on-demand sources and the models of other pages. It
// never fails: a missing source, a facet the store lacks or a failed read
// leaves its fields at their initial values. Store and source reads run on
// the hub's runner; the answer arrives on the interface thread.

#include <functional>
#include <memory>
#include <optional>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Rules/CheckupInputs.h"
#include "UI/Shared/Crashes/CrashFilter.h"
#include "UI/Shared/Startup/StartupReport.h"

namespace ombrelith::core {
class HistoryStore;
class SleepBlockerSource;
class CrashReportSource;
class SoftwareUpdateSource;
class DriveHealthSource;
}  // namespace ombrelith::core

namespace ombrelith::storage {
class StorageScanning;
}  // namespace ombrelith::storage

namespace ombrelith::ui {

struct CheckupPageServices;
class ReclaimableCache;

struct CheckupGathering {
  // The windows of the rules, in seconds.
  static constexpr double crashWindow = 604'800;
  static constexpr double hangWindow = 2'419'200;
  static constexpr double launchWindow = 3'024'000;
  static constexpr double backupStoppedDays = 7;
  static constexpr double lowAccessoryPercent = 20;
  static constexpr double recentWeek = 604'800;
  static constexpr double earlierWeeks = 2'419'200;
  static constexpr double heavySleepEndedWithin = 64'800;
  static constexpr double lastStartupWithin = 604'800;

  struct Options {
    std::function<core::Date()> now = [] { return core::ReferenceClock::now(); };
    core::LocalCalendar calendar = core::LocalCalendar::current();
    // When this boot began; the kernel's boot time unless replaced.
    std::function<std::optional<core::Date>()> bootTime;
    // Where the reclaimable space is kept; the app's one cache unless
    // replaced. The demonstration mode measures no real folders.
    ReclaimableCache* reclaimable = nullptr;
  };
  static constexpr double reclaimableMaxAge = 3600;

  static void gather(const CheckupPageServices& services, std::function<void(core::CheckupInputs)> done);
  static void gather(const CheckupPageServices& services, Options options,
                     std::function<void(core::CheckupInputs)> done);

  // What the blocking share of a gathering reads, taken from the hub on the
  // interface thread.
  struct Readers {
    std::shared_ptr<core::HistoryStore> history;
    std::shared_ptr<core::SleepBlockerSource> sleepBlockers;
    std::shared_ptr<core::CrashReportSource> crashReports;
    // The versions installed now, so a crash of a version since replaced
    // is no finding; none keeps every crash.
    std::function<CrashFilter::VersionLookup()> installedVersions;
    std::shared_ptr<core::SoftwareUpdateSource> softwareUpdates;
    std::shared_ptr<core::DriveHealthSource> driveHealth;
    std::shared_ptr<storage::StorageScanning> storage;
    bool hasBattery = false;
    // What the startup report of this boot reads.
    StartupReport::Inputs startupReport;
  };
  static Readers readers(const CheckupPageServices& services);
  // The blocking share: every field read from the history store and the
  // sources (the runner's work; also what the benchmark times).
  static void read(const Readers& readers, core::Date now, const core::LocalCalendar& calendar,
                   core::CheckupInputs& inputs);
};

// When the machine last started: "btime" of /proc/stat; none when unreadable.
std::optional<core::Date> bootTime();

}  // namespace ombrelith::ui
