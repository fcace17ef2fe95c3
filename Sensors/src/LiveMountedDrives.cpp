/*
 * Lists the external drives and network shares that are mounted, and remembers external drives
 * after they are unplugged. externalDrives() filters the mount table, describes each candidate,
 * adds health and space, then merges the result into the remembered list and saves it if it
 * changed. networkDrives() and nfsCounters() start from the same table but keep nothing. The
 * description cache and the remembered list are shared state under mutex_, which is held for cache
 * and file work but not during lookups, health queries or mount reads.
 */
#include "Sensors/LiveMountedDrives.h"

#include <algorithm>
#include <set>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Sensors/DiskTools.h"

namespace ombrelith::sensors {

namespace {

auto& drivesLog() {
  static auto log = core::logger("sensors", "drives");
  return log;
}

// The network file systems' Linux names in the words the kinds are told by.
std::string shareKindName(const std::string& fileSystem) {
  // Names not listed pass through unchanged, so "nfs" stays "nfs" and "nfs4" joins it.
  static const std::map<std::string, std::string, std::less<>> names = {{"cifs", "smbfs"},        {"smb3", "smbfs"},
                                                                        {"nfs4", "nfs"},          {"davfs", "webdav"},
                                                                        {"fuse.davfs", "webdav"}, {"afpfs", "afpfs"}};
  const auto found = names.find(fileSystem);
  return found == names.end() ? fileSystem : found->second;
}

// The mount point's last component ("/media/ana/T7" gives "T7"); mount
// points have no trailing slash, but "/" is its own name.
std::string lastPathComponent(const std::string& path) {
  auto name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace

LiveMountedDrives::Parts LiveMountedDrives::liveParts(std::shared_ptr<core::DriveHealthSource> health) {
  Parts parts;
  parts.memory = core::dataDirectory() / std::string(core::ExternalDrives::fileName);
  parts.health = std::move(health);
  parts.table = [] { return DiskTools::entries(); };
  parts.info = &LiveMountedDrives::diskInfo;
  parts.reader = std::make_shared<MountReader>(DiskTools::space);
  parts.now = [] { return core::ReferenceClock::now(); };
  parts.nfs = [] { return kernelNfsCounters(); };
  // Without a user name the prefix list stays as it was constructed, and the rest still works.
  if (auto user = DiskTools::userName()) parts.externalPrefixes = DiskTools::externalPrefixes(*user);
  return parts;
}

LiveMountedDrives::LiveMountedDrives(std::shared_ptr<core::DriveHealthSource> health)
    : LiveMountedDrives(liveParts(std::move(health))) {}

LiveMountedDrives::LiveMountedDrives(Parts parts) : parts_(std::move(parts)) {
  // The reader and the clock are filled in here because later code calls them unchecked. The
  // table, info, health and nfs parts may stay empty; each is tested before use.
  if (!parts_.reader) parts_.reader = std::make_shared<MountReader>(DiskTools::space);
  if (!parts_.now) parts_.now = [] { return core::ReferenceClock::now(); };
}

std::optional<core::DiskInfo> LiveMountedDrives::diskInfo(const core::MountEntry& entry) {
  auto description = DiskTools::diskInfo(entry.source);
  // An external volume may carry no model itself while the physical store beneath it does. The
  // second lookup borrows only that model; if it fails, the description is still returned.
  if (description && !description->model && description->isExternalDrive() && description->physicalStore) {
    auto store = DiskTools::diskInfo(*description->physicalStore);
    return description->withModel(store ? store->model : std::nullopt);
  }
  return description;
}

std::optional<core::NFSCounters> LiveMountedDrives::kernelNfsCounters(const std::filesystem::path& table) {
  auto text = core::readFile(table, 1 << 20);
  if (!text) return std::nullopt;
  return core::NFSCounters::parseKernelTable(*text);
}

std::vector<core::ExternalDrive> LiveMountedDrives::rememberedList() {
  std::lock_guard lock(mutex_);
  // Once set, the list in memory is the one that counts and the file is not read again by this
  // object.
  if (remembered_) return *remembered_;
  if (!parts_.memory) return {};
  using State = core::ExternalDrives::RememberedRead::State;
  auto read = core::ExternalDrives::readRemembered(*parts_.memory);
  switch (read.state) {
    case State::missing:
      // Tried again next time: the file may yet be restored.
      return {};
    case State::read:
      remembered_ = read.drives;
      return read.drives;
    case State::unreadable:
      break;
  }
  // The next save would destroy what the file holds: keep it aside first.
  // When even that fails the file is left alone and the list lives in memory
  // for this run.
  if (auto aside = core::ExternalDrives::moveAside(*parts_.memory, parts_.now()); !aside) {
    drivesLog()->error("Couldn't keep external drives: the unreadable {} could not be moved aside: {}",
                       parts_.memory->string(), aside.error().message());
    // Without a path, save() stops after updating the list in memory, so the unreadable file is
    // never overwritten.
    parts_.memory.reset();
  }
  // An empty list still counts as loaded, which keeps the next call from trying to move the file
  // aside again.
  remembered_.emplace();
  return {};
}

void LiveMountedDrives::save(const std::vector<core::ExternalDrive>& drives) {
  std::lock_guard lock(mutex_);
  // Memory is updated before the file, so a failed write loses nothing for this run. The lock is
  // held through the write, so two saves cannot overlap.
  remembered_ = drives;
  if (!parts_.memory) return;
  if (auto saved = core::ExternalDrives::saveRemembered(*parts_.memory, drives); !saved)
    drivesLog()->error("Couldn't keep external drives: {}", saved.error().message());
}

std::vector<core::ExternalDrive> LiveMountedDrives::externalDrives() {
  const auto entries = parts_.table ? parts_.table() : std::vector<core::MountEntry>{};
  const auto candidates = core::ExternalDrives::candidates(entries, parts_.externalPrefixes);

  {
    // A path absent from this pass loses its cached description. Another drive mounted there later
    // is then looked up afresh instead of appearing under the old drive's name.
    std::set<std::string> paths;
    for (const auto& candidate : candidates) paths.insert(candidate.path);
    std::lock_guard lock(mutex_);
    std::erase_if(infoCache_, [&](const auto& item) { return !paths.contains(item.first); });
  }

  std::vector<std::pair<core::MountEntry, core::DiskInfo>> pairs;
  for (const auto& candidate : candidates) {
    {
      // The lock covers only the cache access. It is released before parts_.info, which in the
      // live setup runs an outside tool and may take a while.
      std::lock_guard lock(mutex_);
      if (auto cached = infoCache_.find(candidate.path); cached != infoCache_.end()) {
        pairs.emplace_back(candidate, cached->second);
        continue;
      }
    }
    // Internal volumes, disk images and failed lookups are not cached: they
    // are asked again on the next call.
    auto description = parts_.info ? parts_.info(candidate) : std::nullopt;
    if (!description || !description->isExternalDrive()) continue;
    {
      std::lock_guard lock(mutex_);
      infoCache_.insert_or_assign(candidate.path, *description);
    }
    pairs.emplace_back(candidate, std::move(*description));
  }

  std::vector<core::DriveHealth> reports;
  // Health is queried once for all drives, and not at all when no external drive is connected.
  if (!pairs.empty() && parts_.health) reports = parts_.health->health();

  // One time for the whole pass, so all connected drives get the same lastSeen.
  const core::Date now = parts_.now();
  // One slot per pair, with missing models kept as empty, so report() is given the models of all
  // connected drives along with the one it is asked about.
  std::vector<std::optional<std::string>> models;
  models.reserve(pairs.size());
  for (const auto& pair : pairs) models.push_back(pair.second.model);

  std::vector<core::ExternalDrive> connected;
  for (const auto& [entry, description] : pairs) {
    const auto report = core::ExternalDrives::report(description.model, reports, models);
    const auto health = core::ExternalDrives::health(description.smartStatus, report);
    const auto outcome = parts_.reader->read(entry.path);

    core::ExternalDrive drive;
    // Without a UUID the id is made from the name, or else the path, and the table's size: "T7"
    // with 1000000 bytes gives "T7#1000000". forget() matches on this id, so changing its form
    // orphans entries already saved.
    drive.id = description.volumeUUID ? *description.volumeUUID
                                      : description.name.value_or(entry.path) + "#" + std::to_string(entry.totalBytes);
    drive.name = description.name.value_or(lastPathComponent(entry.path));
    drive.format = description.format.value_or(entry.fileSystem);
    drive.model = description.model;
    drive.connection = description.connection;
    // When the timed read gives no figures the drive still counts as connected and shows those
    // from the mount table.
    drive.space = outcome.kind == MountReader::Outcome::Kind::figures
                      ? outcome.space
                      : core::DriveSpace{entry.totalBytes, entry.availableBytes};
    drive.health = health.health;
    drive.percentUsed = health.percentUsed;
    drive.lastSeen = now;
    drive.isConnected = true;
    connected.push_back(std::move(drive));
  }

  // rememberedList() and save() each take mutex_ themselves, so it is not held here.
  const auto current = rememberedList();
  auto merged = core::ExternalDrives::merged(current, connected, rememberedLimit);
  if (merged != current) save(merged);
  return merged;
}

// Changes only the remembered list; a cached description stays. An unknown id removes nothing, but
// the list is saved all the same.
void LiveMountedDrives::forget(const std::string& id) {
  auto drives = rememberedList();
  std::erase_if(drives, [&](const core::ExternalDrive& drive) { return drive.id == id; });
  save(drives);
}

// Shares are read one after another, so the time-outs of several dead servers add up. While an
// earlier read of a path is still blocked, the reader answers for it at once.
std::vector<core::NetworkDrive> LiveMountedDrives::networkDrives() {
  const auto entries = parts_.table ? parts_.table() : std::vector<core::MountEntry>{};
  std::vector<core::NetworkDrive> drives;
  for (const auto& entry : core::NetworkDrives::mounts(entries)) {
    const auto outcome = parts_.reader->read(entry.path);
    core::NetworkDrive::Status status;
    switch (outcome.kind) {
      case MountReader::Outcome::Kind::gone:
        // The read came back without figures, so the share is left out; continue moves on to the
        // next entry of the loop, not just out of the switch.
        continue;
      case MountReader::Outcome::Kind::figures:
        status = core::NetworkDrive::Responding{outcome.space};
        break;
      case MountReader::Outcome::Kind::notResponding:
        // A total of 0 is taken as no figures known, so a silent share is not shown as having zero
        // space.
        status = core::NetworkDrive::NotResponding{
            entry.totalBytes != 0 ? std::optional(core::DriveSpace{entry.totalBytes, entry.availableBytes})
                                  : std::nullopt};
        break;
    }
    drives.push_back({entry.path, lastPathComponent(entry.path), core::NetworkDrives::server(entry.source),
                      core::NetworkDrive::kindOf(shareKindName(entry.fileSystem)), std::move(status)});
  }
  // Names compare byte by byte, so "Zeta" comes before "alpha"; shares with equal names keep the
  // order they were found in.
  std::stable_sort(drives.begin(), drives.end(),
                   [](const core::NetworkDrive& a, const core::NetworkDrive& b) { return a.name < b.name; });
  return drives;
}

std::optional<core::NFSCounters> LiveMountedDrives::nfsCounters() {
  const auto entries = parts_.table ? parts_.table() : std::vector<core::MountEntry>{};
  const auto shares = core::NetworkDrives::mounts(entries);
  const bool anyNfs = std::any_of(shares.begin(), shares.end(), [](const core::MountEntry& entry) {
    return core::NetworkDrive::kindOf(shareKindName(entry.fileSystem)) == core::NetworkDrive::Kind::nfs;
  });
  // The counters are read only while an NFS share is mounted; other network shares alone give
  // nothing.
  if (!anyNfs || !parts_.nfs) return std::nullopt;
  return parts_.nfs();
}

}  // namespace ombrelith::sensors
