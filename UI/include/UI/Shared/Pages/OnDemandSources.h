#pragma once

// The sources that cards and sheets call on demand, simulated at first.
// The app model hands in live or simulated ones at each start of its
// services; setting one only stores it. One it leaves empty (no reader on
// this system) makes its readers show that nothing is loaded.

#include <functional>
#include <memory>

#include "UI/Shared/Crashes/CrashFilter.h"

namespace ombrelith::core {
class AudioSource;
class DriveHealthSource;
class ProcessArgumentReading;
class SleepBlockerSource;
class CrashReportSource;
class SoftwareUpdateSource;
}  // namespace ombrelith::core

namespace ombrelith::projects {
class ProcessDetailsSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

struct OnDemandSources {
  std::shared_ptr<core::AudioSource> audio;
  std::shared_ptr<projects::ProcessDetailsSource> processDetails;
  std::shared_ptr<core::DriveHealthSource> driveHealth;
  std::shared_ptr<core::ProcessArgumentReading> processArguments;
  std::shared_ptr<core::SleepBlockerSource> sleepBlockers;
  std::shared_ptr<core::CrashReportSource> crashReports;
  std::shared_ptr<core::SoftwareUpdateSource> softwareUpdates;
  // Makes a lookup of the versions installed now, for one load off the
  // interface thread; none (the demonstration) keeps every crash report.
  std::function<CrashFilter::VersionLookup()> installedVersions;
};

}  // namespace ombrelith::ui
