/*
 * Produces readings for the catalog's processes, with running totals that build up from call to
 * call, and maps process IDs back to apps. sample() numbers processes by catalog position and the
 * resolver reverses that arithmetic, so both depend on the catalog's order, firstPID and
 * pidStride. The tick and the per-process totals are shared state that sample() advances under its
 * mutex. Process arguments depend on the pid alone, and the Photos reports are those given at
 * construction.
 */
#include "Simulated/SimulatedProcessSource.h"

#include <chrono>

#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedSystemSources.h"

namespace ombrelith::simulated {

namespace {

// One load per app, in catalog order, because sample() uses the same index for both lists. Each
// app has its own seed, so a given seed sets up the same loads each time.
std::vector<Wander> processLoads(std::uint64_t seed) {
  std::vector<Wander> loads;
  const auto count = SimulatedCatalog::apps().size();
  for (std::size_t i = 0; i < count; ++i) loads.push_back(Wander::make(seed + i, 0.5, 0.4, 0.02));  // wraps
  return loads;
}

// A real figure as a whole count: truncated, with a negative or non-finite
// figure counting 0 and one beyond the type's range its largest value.
std::uint64_t processCount(double figure) {
  if (!(figure > 0)) return 0;
  // As a double this literal rounds to 2 to the power of 64, so any figure below it fits the type
  // and the cast is defined.
  if (figure >= 18'446'744'073'709'551'615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(figure);
}

}  // namespace

SimulatedProcessSource::SimulatedProcessSource(std::uint64_t seed, core::Date bootedAt)
    : loads_(processLoads(seed)), bootedAt_(bootedAt) {}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> SimulatedProcessSource::sample() {
  std::lock_guard lock(mutex_);
  const auto cores = static_cast<double>(simulatedTopology().coreCount());
  const auto& apps = SimulatedCatalog::apps();
  std::vector<core::ProcessReading> readings;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    const AppProfile& app = apps[i];
    const auto n = static_cast<double>(app.processNames.size());
    // Skips an app without processes before anything is divided by their number.
    if (app.processNames.empty()) continue;
    const double load = loads_[i].value(tick_);
    // The weight is a fraction of the whole machine, and the result is in cores per process:
    // weight 0.25 at load 0.5 with 4 processes on 8 cores gives 0.25, which adds 250 ms of CPU
    // time per call.
    const double share = app.cpuWeight * load / n * cores;
    const auto cpuMillis = static_cast<std::int64_t>(processCount(share * 1'000));
    const std::uint64_t written = processCount(app.diskWriteBPS * load / n);
    // Memory is a level and not a total: at load 0.5 the factor is exactly 1, and the app's memory
    // is split evenly among its processes.
    const std::uint64_t footprint = processCount((0.9 + 0.2 * load) * static_cast<double>(app.memoryBytes) / n);
    const std::uint64_t energy = processCount(share * 2'000'000'000);
    const bool isSystem = app.identity.kind == core::AppIdentity::Kind::system;
    const auto firstPID = SimulatedCatalog::firstPID + SimulatedCatalog::pidStride * static_cast<std::int32_t>(i);
    for (std::size_t k = 0; k < app.processNames.size(); ++k) {
      const std::int32_t pid = firstPID + static_cast<std::int32_t>(k);
      // The map starts a new pid at zero, and the sum is the total so far. Each call counts as one
      // second of running, however much real time has passed.
      const core::Duration cpu = cpuTime_[pid] += std::chrono::milliseconds(cpuMillis);
      const std::uint64_t totalWritten = written_[pid] += written;
      core::ProcessReading reading;
      reading.pid = pid;
      // The app's first process hangs under process 1 and the others under that first one, which
      // gives each app a small tree.
      reading.parentPID = k == 0 ? 1 : firstPID;
      // The desktop user is the system's first regular user (UID_MIN).
      reading.uid = isSystem ? 0 : 1000;
      reading.name = app.processNames[k];
      reading.executablePath = "/usr/bin/" + app.processNames[k];
      reading.startTime = bootedAt_;
      reading.cpuTime = cpu;
      reading.footprintBytes = footprint;
      reading.diskWriteBytes = totalWritten;
      reading.diskReadBytes = totalWritten / 2;
      reading.energyNJ = energy * static_cast<std::uint64_t>(tick_ + 1);
      reading.isComplete = !isSystem;
      reading.wakeups = 0;
      readings.push_back(std::move(reading));
    }
  }
  // Advanced after the loop, so all the readings of one sample belong to the same tick.
  ++tick_;
  return readings;
}

// The reference points to a member that the next call clears and refills, so a caller that needs
// the answer for longer must copy it.
const std::unordered_map<std::int32_t, core::AppIdentity>& SimulatedAppResolver::resolve(
    const std::vector<core::ProcessReading>& readings) {
  const auto& apps = SimulatedCatalog::apps();
  auto& identities = answer_;
  identities.clear();
  for (const auto& reading : readings) {
    // Truncating toward zero, as the catalog numbers its processes: 301 to
    // 499 all name app 0.
    const std::int64_t index = (std::int64_t{reading.pid} - SimulatedCatalog::firstPID) / SimulatedCatalog::pidStride;
    // The pid test keeps a negative index from reaching the cast to an unsigned type. A pid past
    // the last app gets an identity made from its process name.
    identities.insert_or_assign(reading.pid, reading.pid > 300 && index < std::ssize(apps)
                                                 ? apps[static_cast<std::size_t>(index)].identity
                                                 : core::AppIdentity::other(reading.name));
  }
  return identities;
}

std::vector<std::string> SimulatedProcessArguments::arguments(std::int32_t pid) {
  // Every third pid has the extra argument: 402 gets both, 403 only the first.
  if (pid % 3 == 0) return {"--type=renderer", "--extension-process"};
  return {"--type=renderer"};
}

SimulatedPhotosLibrary::SimulatedPhotosLibrary(std::optional<std::vector<core::PhotosLibraryReport>> reports)
    // The demonstration is a Linux desktop, where a Photos library is found
    // only if one was copied from a Mac: it has none.
    : reports_(reports ? std::move(*reports) : std::vector<core::PhotosLibraryReport>{}) {}

// An unknown path is not an error: it gets a report with a default measurement.
core::PhotosLibraryReport SimulatedPhotosLibrary::measure(const std::string& path) {
  for (const auto& report : reports_)
    if (report.path == path) return report;
  return core::PhotosLibraryReport{path, core::PhotosLibraryReport::Measured{}};
}

}  // namespace ombrelith::simulated
