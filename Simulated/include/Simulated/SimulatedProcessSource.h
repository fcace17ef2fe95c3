#pragma once

// Process-level stand-ins: a seeded process source whose counters grow from
// call to call, the app resolver that maps its ids back to the catalog apps,
// browser-helper arguments and a Photos library report. The demonstration
// mode itself runs on the snapshot-level source; these serve a snapshot
// sampler that wants simulated process inputs.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/PhotosLibrary.h"
#include "Core/Records/AppResolver.h"
#include "Core/Records/ProcessArgumentReading.h"
#include "Core/Records/ProcessSource.h"
#include "Simulated/Wander.h"

namespace ombrelith::simulated {

// One reading per catalog process (ids 400 + 100 × app + k), loads from one
// wander per app. The same seed and start give the same readings on every
// call; calls run one at a time.
class SimulatedProcessSource final : public core::ProcessSource {
 public:
  SimulatedProcessSource(std::uint64_t seed, core::Date bootedAt);

  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override;
  // Full readings all the same: the simulated counters cost nothing.
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleSkippingUsage(
      const std::set<std::int32_t>&) override {
    return sample();
  }

  const std::vector<Wander>& loads() const { return loads_; }

 private:
  std::mutex mutex_;
  const std::vector<Wander> loads_;
  const core::Date bootedAt_;
  std::int64_t tick_ = 0;
  std::map<std::int32_t, core::Duration> cpuTime_;
  std::map<std::int32_t, std::uint64_t> written_;
};

// Ids of the catalog's processes to their catalog app; any other id to a
// bare identity named after the process.
class SimulatedAppResolver final : public core::AppResolver {
 public:
  const std::unordered_map<std::int32_t, core::AppIdentity>& resolve(
      const std::vector<core::ProcessReading>& readings) override;

 private:
  std::unordered_map<std::int32_t, core::AppIdentity> answer_;
};

// Renderer helpers; those whose id is divisible by 3 also run extensions.
class SimulatedProcessArguments final : public core::ProcessArgumentReading {
 public:
  std::vector<std::string> arguments(std::int32_t pid) override;
};

// One measured demonstration library unless a list is given.
class SimulatedPhotosLibrary final : public core::PhotosLibrarySource {
 public:
  static constexpr const char* demoLibraryPath = "/home/demo/Pictures/Photos Library.photoslibrary";

  explicit SimulatedPhotosLibrary(std::optional<std::vector<core::PhotosLibraryReport>> reports = std::nullopt);
  std::vector<core::PhotosLibraryReport> report() override { return reports_; }
  // The first report with that path; else that path measured at zero.
  core::PhotosLibraryReport measure(const std::string& path) override;

 private:
  const std::vector<core::PhotosLibraryReport> reports_;
};

}  // namespace ombrelith::simulated
