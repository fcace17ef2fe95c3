/*
 * Produces one disk reading per call, fetching system data through a Facility and leaving the
 * arithmetic to DiskMath. read() takes the time once, collects counters for the disks that are not
 * virtual, works out rates against the counters kept from the call before, replaces those, and
 * then reports the volumes. The lists of disks and mounts are cached up to listMaximumAge, and a
 * baseline per mount spares the full read on most ticks. The methods take no lock on this shared
 * state, so calls to read() must not overlap.
 */
#include "Sampling/DiskSampler.h"

#include <algorithm>
#include <unordered_set>

namespace ombrelith::sampling {

namespace {

// The Facility over the running system. It holds only the paths to read from; caching is left to
// DiskSampler.
class LiveDiskFacility final : public DiskSampler::Facility {
 public:
  LiveDiskFacility(platform::SystemRoots roots, std::filesystem::path mountInfo, std::filesystem::path diskLinks)
      : roots_(std::move(roots)), mountInfo_(std::move(mountInfo)), diskLinks_(std::move(diskLinks)) {}

  // The reason for a failed read is dropped here; driverCounters() then treats every listed disk
  // as missing.
  std::optional<std::vector<platform::DiskStatsLine>> diskStatistics() override {
    auto lines = platform::readDiskStats(roots_);
    if (!lines) return std::nullopt;
    return std::move(*lines);
  }

  std::vector<std::string> wholeDisks() override { return platform::wholeDisks(roots_); }

  bool hasHardwareDevice(const std::string& disk) override { return platform::hasHardwareDevice(disk, roots_); }

  std::optional<std::vector<platform::MountInfoEntry>> mountedVolumes() override {
    auto mounts = platform::readMountInfo(mountInfo_);
    if (!mounts) return std::nullopt;
    return platform::userVolumes(*mounts);
  }

  // Goes through the whole mount table, not just the user volumes. A failed read gives an empty
  // set and so excludes nothing, but volumeResources() tests the file system type again.
  std::set<std::string> nonLocalMountPoints() override {
    std::set<std::string> paths;
    if (auto mounts = platform::readMountInfo(mountInfo_))
      for (const auto& mount : *mounts)
        if (platform::isNetworkFileSystem(mount.fileSystem)) paths.insert(mount.mountPoint);
    return paths;
  }

  std::optional<platform::FileSystemFigures> statfsFigures(const std::string& path) override {
    return platform::fileSystemFigures(path);
  }

  // A network volume comes back with isLocal false and no figures, a failed query as nullopt;
  // volume() drops both.
  std::optional<DiskSampler::VolumeResources> volumeResources(const platform::MountInfoEntry& volume) override {
    DiskSampler::VolumeResources resources;
    resources.isLocal = !platform::isNetworkFileSystem(volume.fileSystem);
    // A share whose server is gone can hang statvfs: it is asked nothing.
    if (!resources.isLocal) return resources;
    auto figures = platform::fileSystemFigures(volume.mountPoint);
    if (!figures) return std::nullopt;
    resources.totalBytes = figures->space.totalBytes;
    resources.availableBytes = figures->space.availableBytes;
    // A device without a link in these folders leaves the field empty, and volume() then uses the
    // mount point as ID or its last component as name.
    resources.uuid = platform::deviceLinkName(volume.source, diskLinks_ / "by-uuid");
    resources.name = platform::deviceLinkName(volume.source, diskLinks_ / "by-label");
    return resources;
  }

 private:
  platform::SystemRoots roots_;
  std::filesystem::path mountInfo_;
  std::filesystem::path diskLinks_;
};

double secondsBetween(DiskSampler::Instant from, DiskSampler::Instant to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

std::unique_ptr<DiskSampler::Facility> DiskSampler::liveFacility(const platform::SystemRoots& roots,
                                                                 const std::filesystem::path& mountInfo,
                                                                 const std::filesystem::path& diskLinks) {
  return std::make_unique<LiveDiskFacility>(roots, mountInfo, diskLinks);
}

DiskSampler::DiskSampler() : DiskSampler(liveFacility()) {}

DiskSampler::DiskSampler(std::unique_ptr<Facility> facility, Clock clock)
    : facility_(std::move(facility)), clock_(std::move(clock)) {}

std::expected<core::DiskStats, core::SamplingError> DiskSampler::read() {
  // One instant serves the whole tick: the rate interval, the age of both lists and the age of the
  // baselines.
  const Instant now = clock_();
  DiskCounterMap counters = driverCounters(now);
  // On the first call there is nothing to compare with, so elapsed is 0 and before stays empty.
  const double elapsed = previous_ ? secondsBetween(previous_->at, now) : 0;
  std::optional<DiskCounterMap> before;
  if (previous_) before = previous_->counters;

  auto [readBPS, writeBPS] = DiskMath::byteRates(before, counters, elapsed);
  auto readsPerSecond = DiskMath::operationRate(&BlockCounters::reads, counters, before, elapsed);
  auto writesPerSecond = DiskMath::operationRate(&BlockCounters::writes, counters, before, elapsed);
  auto totals = DiskMath::totals(counters);
  // Must follow the rates and totals: it empties counters by the move and overwrites the previous
  // reading.
  previous_ = Previous{std::move(counters), now};

  return core::DiskStats{volumes(now), readBPS, writeBPS, totals, readsPerSecond, writesPerSecond};
}

DiskCounterMap DiskSampler::driverCounters(Instant now) {
  // Lists on the first call, when the list is too old, and after a tick in which a disk gave no
  // counters.
  if (!driversListedAt_ || now - *driversListedAt_ >= listMaximumAge) listDrivers(now);

  DiskCounterMap counters;
  if (drivers_.empty()) return counters;
  // One read of the kernel's table serves every disk of this tick.
  auto statistics = facility_->diskStatistics();
  // Points into statistics, which has to stay alive and unchanged while the map is used. If a name
  // occurs twice, the later line wins.
  std::unordered_map<std::string, const std::vector<std::uint64_t>*> byDisk;
  if (statistics)
    for (const auto& line : *statistics) byDisk.insert_or_assign(line.name, &line.fields);

  bool anyMissing = false;
  for (const auto& disk : drivers_) {
    auto found = byDisk.find(disk);
    // A disk absent from the table and one whose line is too short are treated alike: left out of
    // this tick and cause for a new listing.
    auto parsed = found != byDisk.end() ? DiskMath::counters(*found->second) : std::nullopt;
    if (parsed) counters.emplace(disk, *parsed);
    else anyMissing = true;
  }
  // A disk that gave nothing may be gone or replaced: list them afresh next time.
  if (anyMissing) driversListedAt_.reset();
  return counters;
}

// The virtual-or-not answer is remembered by name, so hasHardwareDevice() is asked once for as
// long as a disk stays listed.
void DiskSampler::listDrivers(Instant now) {
  drivers_.clear();
  driversListedAt_ = now;

  std::unordered_set<std::string> seen;
  for (const auto& disk : facility_->wholeDisks()) {
    seen.insert(disk);
    auto known = isVirtual_.find(disk);
    bool isVirtual = known != isVirtual_.end()
                         ? known->second
                         : isVirtual_.emplace(disk, DiskMath::isVirtual(disk, facility_->hasHardwareDevice(disk)))
                               .first->second;
    if (!isVirtual) drivers_.push_back(disk);
  }
  // Disks no longer listed are forgotten, so a name that returns in a later listing is judged
  // afresh.
  std::erase_if(isVirtual_, [&](const auto& entry) { return !seen.contains(entry.first); });
}

std::vector<core::VolumeStats> DiskSampler::volumes(Instant now) {
  if (!volumesListedAt_ || now - *volumesListedAt_ >= listMaximumAge) {
    auto listed = facility_->mountedVolumes();
    // Set even if the listing failed. A failure counts as an empty list, which then holds until
    // listMaximumAge has passed.
    volumesListedAt_ = now;
    volumeMounts_ = DiskMath::localVolumes(listed.value_or(std::vector<platform::MountInfoEntry>{}),
                                           facility_->nonLocalMountPoints());
    std::set<std::string> kept;
    for (const auto& mount : volumeMounts_) kept.insert(mount.mountPoint);
    // Drops the baselines of vanished mounts, so a volume mounted there later starts with a full
    // read.
    std::erase_if(baselines_, [&](const auto& entry) { return !kept.contains(entry.first); });
  }

  std::vector<core::VolumeStats> list;
  std::optional<std::string> bootID;
  for (const auto& mount : volumeMounts_) {
    auto stats = volume(mount, now);
    // Skipped for this tick only: the mount stays in volumeMounts_ and is asked again next time.
    if (!stats) continue;
    // The boot volume is known by its mount point, but sorting goes by ID. The ID has to be copied
    // before stats is moved from.
    if (mount.mountPoint == "/") bootID = stats->id;
    list.push_back(std::move(*stats));
  }
  return DiskMath::sortedVolumes(std::move(list), bootID);
}

// Takes the short way while the baseline is young and the file system unchanged; otherwise reads
// everything and stores a new baseline.
std::optional<core::VolumeStats> DiskSampler::volume(const platform::MountInfoEntry& mount, Instant now) {
  const std::string& path = mount.mountPoint;

  // Between full reads one statvfs call keeps the free figure current.
  if (auto baseline = baselines_.find(path);
      baseline != baselines_.end() && now - baseline->second.readAt < baselineMaximumAge) {
    const VolumeBaseline& b = baseline->second;
    auto figures = facility_->statfsFigures(path);
    // Another file system mounted on the same path would otherwise appear under the old name and
    // size. A mismatch, a failed call or a baseline without an ID falls through to the full read.
    if (figures && b.fileSystemID && *b.fileSystemID == figures->fileSystemID)
      return core::VolumeStats{
          b.id, b.name, b.totalBytes,
          DiskMath::estimatedFree(b.importantFree, b.availableFree, figures->space.availableBytes, b.totalBytes)};
  }

  auto resources = facility_->volumeResources(mount);
  if (!resources || !resources->isLocal || !resources->totalBytes) {
    // Without the baseline, the next tick tries a full read again instead of reusing old figures.
    baselines_.erase(path);
    return std::nullopt;
  }
  // Supplies the free figure and the file system ID from one call. If it fails, the baseline has
  // no ID, which forces a full read next tick.
  auto figures = facility_->statfsFigures(path);
  VolumeBaseline baseline{
      resources->uuid.value_or(path),
      resources->name.value_or(DiskMath::lastPathComponent(path)),
      *resources->totalBytes,
      resources->importantFreeBytes,
      figures ? std::optional(figures->space.availableBytes) : resources->availableBytes,
      figures ? std::optional(figures->fileSystemID) : std::nullopt,
      now,
  };
  // Right after a full read no change has to be added, so the important figure is used directly,
  // then the available one, then 0. Built before baseline is moved into the map.
  core::VolumeStats stats{baseline.id, baseline.name, baseline.totalBytes,
                          baseline.importantFree.value_or(baseline.availableFree.value_or(0))};
  baselines_.insert_or_assign(path, std::move(baseline));
  return stats;
}

}  // namespace ombrelith::sampling
