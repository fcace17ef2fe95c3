#include "OmbrelithHelper/TaskProcessSource.h"

#include <spdlog/logger.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Hashing.h"
#include "Platform/ProcessFiles.h"
#include "Platform/SystemFacts.h"
#include "Sampling/HelperContract.h"
#include "Sampling/ProcessNaming.h"

namespace ombrelith::helper {

namespace {

// One process instance: a pid handed out again gets a later start.
struct TaskKey {
  pid_t pid = 0;
  std::uint64_t startTicks = 0;
  friend bool operator==(const TaskKey&, const TaskKey&) = default;
};

struct TaskKeyHash {
  std::size_t operator()(const TaskKey& key) const { return core::hashFields(key.pid, key.startTicks); }
};

struct TaskIdentity {
  std::optional<std::string> path;
  std::string name;
  std::string comm;          // the stat name it was resolved from
  std::uint64_t seenAt = 0;  // the last pass that met it
};

// Every this many passes /proc is listed for processes the iterator missed.
constexpr std::uint64_t missedListingPasses = 10;

core::Date machineBootDate(const platform::SystemRoots& roots) {
  if (auto boot = platform::bootTime(roots)) return *boot;
  timespec wall{}, sinceBoot{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
  double unix =
      static_cast<double>(wall.tv_sec - sinceBoot.tv_sec) + static_cast<double>(wall.tv_nsec - sinceBoot.tv_nsec) / 1e9;
  return core::ReferenceClock::fromUnixSeconds(unix);
}

// The kernel's count of tasks (the fourth figure of loadavg, "running/all")
// less those the walk met; absent when it cannot be read.
std::optional<std::int64_t> unmetTasks(const std::filesystem::path& proc, std::size_t met) {
  auto text = core::readFile(proc / "loadavg", 4096);
  if (!text) return std::nullopt;
  std::string_view line = *text;
  for (int field = 0; field < 3; ++field) {
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    line.remove_prefix(space + 1);
  }
  const auto slash = line.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  line.remove_prefix(slash + 1);
  std::int64_t all = 0;
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), all);
  if (error != std::errc() || end == line.data()) return std::nullopt;
  return all - static_cast<std::int64_t>(met);
}

ProcessCredentials credentialsOf(const TaskProcess& process) {
  return {process.uid,  process.euid, process.suid,     process.gid,
          process.egid, process.sgid, process.dumpable, process.hasAddressSpace};
}

// What a /proc mounted with hidepid=noaccess shows of a process it lets the
// user list but not inspect: its pid, and its owner (the effective user, as
// the folder's owner).
core::ProcessReading pidOnlyReading(pid_t pid, uid_t owner) {
  core::ProcessReading reading;
  reading.pid = pid;
  reading.uid = owner;
  return reading;
}

}  // namespace

struct TaskProcessSource::State {
  platform::SystemRoots roots;
  // Start times are boot time plus ticks, the boot time taken once, as the
  // /proc sampler does, so that both give the same start.
  core::Date boot;
  std::uint64_t ticksPerSecond = 100;
  std::uint64_t pageSize = 4096;
  std::unordered_map<TaskKey, TaskIdentity, TaskKeyHash> identities;
  std::size_t seenThisPass = 0;  // identities met in this pass
  // The identities the iterator's processes met at the last pass and at
  // this one, in pid order: a pass walks the last one's beside its own
  // processes and finds most of them there, without a lookup. An entry
  // points into `identities`, whose entries stay where they are until
  // forgotten, and only those met at the last pass are kept.
  std::vector<std::pair<TaskKey, TaskIdentity*>> lastPass, thisPass;
  std::vector<TaskProcess> processes;  // in pid order, as the iterator gives them
  std::vector<pid_t> listed;
  std::vector<pid_t> missed;  // listed by /proc, not shown by the iterator
  std::uint64_t pass = 0;
  std::size_t tasks = 0;  // the tasks this pass's walk met
  // How many of the kernel's tasks the walk did not meet, at the last
  // listing of /proc.
  std::optional<std::int64_t> unmetAtListing;
  std::string scratch, statText, statusText, ioText;

  std::uint64_t nsPerTick() const { return 1'000'000'000ull / ticksPerSecond; }

  core::Date startDate(std::uint64_t startTicks) const {
    return boot + core::ReferenceClock::duration(static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond));
  }

  // The cached identity of an instance, resolved when new or renamed.
  TaskIdentity& identity(const platform::ProcessFolder* folder, pid_t pid, std::uint64_t startTicks,
                         std::string_view comm) {
    const TaskKey key{pid, startTicks};
    auto cached = identities.find(key);
    if (cached == identities.end() || cached->second.comm != comm) {
      cached = identities.insert_or_assign(key, resolve(folder, pid, comm)).first;
    }
    // The pass number marks it as met, so that forgetting ended processes
    // needs no set of this pass's keys.
    if (cached->second.seenAt != pass) {
      cached->second.seenAt = pass;
      ++seenThisPass;
    }
    return cached->second;
  }

  // identity() for the iterator's processes, which come in pid order.
  const TaskIdentity& identityInOrder(const platform::ProcessFolder* folder, pid_t pid, std::uint64_t startTicks,
                                      std::string_view comm, std::size_t& cursor) {
    const TaskKey key{pid, startTicks};
    while (cursor < lastPass.size() && lastPass[cursor].first.pid < pid) ++cursor;
    TaskIdentity* known = nullptr;
    if (cursor < lastPass.size() && lastPass[cursor].first == key && lastPass[cursor].second->comm == comm) {
      known = lastPass[cursor].second;
      if (known->seenAt != pass) {
        known->seenAt = pass;
        ++seenThisPass;
      }
    } else {
      known = &identity(folder, pid, startTicks, comm);
    }
    thisPass.emplace_back(key, known);
    return *known;
  }

  // One process the iterator did not show, read as the /proc sampler reads
  // a process it meets for the first time; absent when it has ended, is a
  // zombie, or is hidden from `viewer`.
  std::optional<core::ProcessReading> readFromProc(const platform::ProcessFolder& folder, pid_t pid,
                                                   const ProcMountRule& rule, const ProcessViewer& viewer) {
    auto statRead = folder.read(pid, "stat", statText);
    auto stat = statRead ? platform::parseProcessStat(*statRead) : std::nullopt;
    if (!stat || stat->state == 'Z' || stat->state == 'X') return std::nullopt;
    auto statusRead = folder.read(pid, "status", statusText);
    auto status = statusRead ? platform::parseProcessStatus(*statusRead) : std::nullopt;
    if (!status) return std::nullopt;
    if (rule.hidePid != HidePid::off) {
      // Whether it is dumpable /proc does not say: it counts as dumpable.
      auto credentials = parseStatusCredentials(*statusRead);
      if (!credentials) return std::nullopt;
      switch (visibility(rule, viewer, *credentials)) {
        case ProcessVisibility::whole:
          break;
        case ProcessVisibility::pidOnly:
          return pidOnlyReading(pid, credentials->euid);
        case ProcessVisibility::hidden:
          return std::nullopt;
      }
    }
    const TaskIdentity& known = identity(&folder, pid, stat->startTicks, stat->name);
    core::ProcessReading reading;
    reading.pid = pid;
    reading.parentPID = stat->parentPID;
    reading.uid = status->effectiveUID;
    reading.name = known.name;
    reading.executablePath = known.path;
    reading.startTime = startDate(stat->startTicks);
    auto ioRead = folder.read(pid, "io", ioText);
    if (auto io = ioRead ? platform::parseProcessIO(*ioRead) : std::nullopt) {
      const std::uint64_t ticks = stat->userTicks + stat->systemTicks;
      auto duration = [&](std::uint64_t count) {
        return std::chrono::duration_cast<core::Duration>(std::chrono::nanoseconds(static_cast<std::int64_t>(
            count / ticksPerSecond * 1'000'000'000ull + count % ticksPerSecond * 1'000'000'000ull / ticksPerSecond)));
      };
      reading.cpuTime = duration(ticks);
      reading.childCPUTime = duration(stat->childUserTicks + stat->childSystemTicks);
      reading.footprintBytes = status->anonymousBytes + status->swapBytes;
      reading.diskReadBytes = io->readBytes;
      reading.diskWriteBytes = io->writeBytes;
      reading.isComplete = true;
    }
    return reading;
  }

  // The path and name by the rule the /proc sampler names processes with;
  // without /proc the path stays unknown and the name is the kernel's.
  TaskIdentity resolve(const platform::ProcessFolder* folder, pid_t pid, std::string_view comm) {
    sampling::ProcessNaming naming =
        folder ? sampling::nameProcess(*folder, pid, comm, scratch) : sampling::nameProcess(comm, std::nullopt, {});
    return {std::move(naming.executablePath), std::move(naming.name), std::string(comm)};
  }
};

// The figures read in the last half second, by pid.
struct TaskProcessSource::Footprints {
  struct Kept {
    std::chrono::steady_clock::time_point at;
    std::optional<std::uint64_t> bytes;
  };
  static constexpr auto reuse = std::chrono::milliseconds(500);
  std::mutex mutex;
  std::unordered_map<std::int32_t, Kept> kept;
  std::vector<std::int32_t> unread;
  std::vector<std::size_t> places;  // where each unread pid was asked
  std::vector<std::optional<std::uint64_t>> read;
};

TaskProcessSource::TaskProcessSource(std::expected<std::unique_ptr<TaskIterator>, std::string> iterator,
                                     ProcMountRule rule, platform::SystemRoots roots)
    : rule_(rule),
      proc_(roots),
      log_(core::logger("helper", "helper")),
      state_(std::make_unique<State>()),
      footprints_(std::make_unique<Footprints>()) {
  if (iterator && *iterator) {
    iterator_ = std::move(*iterator);
    log_->info("Reading processes through the kernel's task iterator");
  } else {
    fallbackReason_ = iterator ? std::string("no task iterator") : iterator.error();
    log_->warn("Reading processes through /proc: {}", fallbackReason_);
  }
  state_->roots = std::move(roots);
  state_->boot = machineBootDate(state_->roots);
  if (long perSecond = ::sysconf(_SC_CLK_TCK); perSecond > 0)
    state_->ticksPerSecond = static_cast<std::uint64_t>(perSecond);
  if (long pageSize = ::sysconf(_SC_PAGESIZE); pageSize > 0) state_->pageSize = static_cast<std::uint64_t>(pageSize);
}

TaskProcessSource::~TaskProcessSource() = default;

std::expected<std::vector<core::ProcessReading>, core::SamplingError> TaskProcessSource::sample() {
  return sampleFor(ProcessViewer{});
}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> TaskProcessSource::sampleFor(
    const ProcessViewer& viewer) {
  std::vector<core::ProcessReading> readings;
  if (auto read = sampleInto(viewer, readings); !read) return std::unexpected(read.error());
  return readings;
}

std::expected<void, core::SamplingError> TaskProcessSource::sampleInto(const ProcessViewer& viewer,
                                                                       std::vector<core::ProcessReading>& readings) {
  auto fromProcInto = [&]() -> std::expected<void, core::SamplingError> {
    auto read = fromProc(viewer);
    if (!read) return std::unexpected(read.error());
    readings = std::move(*read);
    return {};
  };
  if (!iterator_) return fromProcInto();
  std::lock_guard lock(mutex_);
  State& s = *state_;
  if (auto read = iterator_->read(s.processes, &s.tasks); !read) {
    if (readFailureLogged_()) log_->error("The task iterator failed, reading /proc this time: {}", read.error());
    // Met by no pass now: the next one looks every identity up.
    s.lastPass.clear();
    return fromProcInto();
  }
  readFailureLogged_.reset();
  auto folder = platform::ProcessFolder::open(s.roots.proc);

  // The last answer's readings are written over in place: their texts keep
  // their storage, and most are the same texts again.
  readings.reserve(s.processes.size() + s.missed.size());
  std::size_t used = 0;
  std::size_t cursor = 0;
  s.thisPass.clear();
  ++s.pass;
  s.seenThisPass = 0;
  const std::uint64_t nsPerTick = s.nsPerTick();
  // The iterator's processes are in pid order: whether it showed a pid is a
  // binary search.
  auto iterated = [&](pid_t pid) { return std::ranges::binary_search(s.processes, pid, {}, &TaskProcess::pid); };
  // A kernel may keep a process out of the iterator that /proc still lists
  // (a protected supervisor, for one). Listing /proc costs about as much as
  // the walk itself, so it is done every tenth pass; the pids it found
  // missing are read through /proc at every pass in between, each written in
  // its place in pid order among the iterator's.
  if (folder) {
    bool listing = (s.pass - 1) % missedListingPasses == 0;
    if (listing) {
      // The kernel counts its tasks, threads included: while as many of them
      // escape the walk as at the last listing, no process has come to or
      // left those it does not show (a task made or ended between the walk
      // and the count changes the figure too, and /proc is listed), and the
      // listing, as costly as the walk, would find what the last one found.
      const auto unmet = unmetTasks(s.roots.proc, s.tasks);
      if (unmet && s.unmetAtListing == unmet)
        listing = false;
      else
        s.unmetAtListing = unmet;
    }
    if (listing && folder->listProcesses(s.listed)) {
      s.missed.clear();
      for (pid_t pid : s.listed)
        if (!iterated(pid)) s.missed.push_back(pid);
      if (!std::ranges::is_sorted(s.missed)) std::ranges::sort(s.missed);
    }
  }
  std::size_t nextMissed = 0;
  auto writeMissedBelow = [&](pid_t limit) {
    if (!folder) return;
    for (; nextMissed < s.missed.size() && s.missed[nextMissed] < limit; ++nextMissed) {
      const pid_t pid = s.missed[nextMissed];
      if (iterated(pid)) continue;
      auto missed = s.readFromProc(*folder, pid, rule_, viewer);
      if (!missed) continue;
      if (missedLogged_())
        log_->info("The task iterator does not show pid {} ({}), which /proc lists; reading such processes there", pid,
                   missed->name);
      if (used == readings.size()) readings.emplace_back();
      readings[used++] = std::move(*missed);
    }
  };

  for (const TaskProcess& process : s.processes) {
    writeMissedBelow(process.pid);
    // /proc shows a process whose leader has exited as a zombie; the /proc
    // sampler leaves those out.
    if (process.exitState != 0) continue;
    if (const auto seen = visibility(rule_, viewer, credentialsOf(process)); seen != ProcessVisibility::whole) {
      if (seen == ProcessVisibility::pidOnly) {
        if (used == readings.size()) readings.emplace_back();
        readings[used++] = pidOnlyReading(process.pid, process.euid);
      }
      continue;
    }
    const std::uint64_t startTicks = process.startBoottimeNs / nsPerTick;
    const TaskIdentity& known =
        s.identityInOrder(folder ? &*folder : nullptr, process.pid, startTicks, process.name, cursor);

    if (used == readings.size()) readings.emplace_back();
    core::ProcessReading& reading = readings[used++];
    reading.pid = process.pid;
    reading.parentPID = process.parent;
    reading.uid = process.euid;
    reading.name.assign(known.name);
    if (!known.path)
      reading.executablePath.reset();
    else if (reading.executablePath)
      reading.executablePath->assign(*known.path);
    else
      reading.executablePath.emplace(*known.path);
    reading.startTime = s.startDate(startTicks);
    reading.cpuTime = core::Duration(static_cast<std::int64_t>(
        std::min<std::uint64_t>(process.cpuNs, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))));
    // The private resident pages and those swapped out: RssAnon plus VmSwap.
    reading.footprintBytes = (process.anonymousPages + process.swapPages) * s.pageSize;
    reading.diskReadBytes = process.readBytes;
    reading.diskWriteBytes = process.writeBytes;
    reading.energyNJ = 0;
    reading.isComplete = true;
    reading.wakeups = 0;
    reading.childCPUTime = core::Duration(static_cast<std::int64_t>(std::min<std::uint64_t>(
        process.childCpuNs, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))));
  }
  writeMissedBelow(std::numeric_limits<pid_t>::max());
  readings.erase(readings.begin() + static_cast<std::ptrdiff_t>(used), readings.end());

  if (s.identities.size() > 2 * s.seenThisPass)
    std::erase_if(s.identities, [&](const auto& entry) { return entry.second.seenAt != s.pass; });
  // Every entry of this pass was met in it, so none was forgotten above.
  std::swap(s.lastPass, s.thisPass);
  return {};
}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> TaskProcessSource::fromProc(
    const ProcessViewer& viewer) {
  auto readings = proc_.sample();
  if (!readings || rule_.hidePid == HidePid::off || viewer.uid == 0) return readings;
  // Hidden processes: the ids come from each status file. Whether a process
  // is dumpable /proc does not say; it counts as dumpable.
  auto folder = platform::ProcessFolder::open(state_->roots.proc);
  if (!folder) return std::unexpected(core::SamplingError::sysctl(folder.error().source, folder.error().code.value()));
  std::string buffer;
  std::erase_if(*readings, [&](core::ProcessReading& reading) {
    auto text = folder->read(reading.pid, "status", buffer);
    auto credentials = text ? parseStatusCredentials(*text) : std::nullopt;
    if (!credentials) return true;
    switch (visibility(rule_, viewer, *credentials)) {
      case ProcessVisibility::whole:
        return false;
      case ProcessVisibility::pidOnly:
        reading = pidOnlyReading(reading.pid, credentials->euid);
        return false;
      case ProcessVisibility::hidden:
        break;
    }
    return true;
  });
  return readings;
}

void TaskProcessSource::proportionalFootprints(std::span<const std::int32_t> pids,
                                               std::vector<std::optional<std::uint64_t>>& bytes) {
  proportionalFootprintsFor(ProcessViewer{}, pids, bytes);
}

void TaskProcessSource::proportionalFootprintsFor(const ProcessViewer& viewer, std::span<const std::int32_t> pids,
                                                  std::vector<std::optional<std::uint64_t>>& bytes) {
  bytes.assign(pids.size(), std::nullopt);
  // Hidden processes are not read: their ids come from each status file, a
  // process counting as dumpable, as in fromProc.
  std::vector<bool> visible(pids.size(), true);
  if (rule_.hidePid != HidePid::off && viewer.uid != 0) {
    auto folder = platform::ProcessFolder::open(state_->roots.proc);
    std::string buffer;
    for (std::size_t i = 0; i < pids.size(); ++i) {
      auto text = folder ? folder->read(pids[i], "status", buffer) : std::unexpected(ENOENT);
      auto credentials = text ? parseStatusCredentials(*text) : std::nullopt;
      visible[i] = credentials && mayView(rule_, viewer, *credentials);
    }
  }

  Footprints& f = *footprints_;
  std::lock_guard lock(f.mutex);
  const auto now = std::chrono::steady_clock::now();
  if (f.kept.size() > sampling::HelperIdentity::maxFootprintPIDs)
    std::erase_if(f.kept, [&](const auto& entry) { return now - entry.second.at >= Footprints::reuse; });
  f.unread.clear();
  f.places.clear();
  for (std::size_t i = 0; i < pids.size(); ++i) {
    if (!visible[i]) continue;
    auto kept = f.kept.find(pids[i]);
    if (kept != f.kept.end() && now - kept->second.at < Footprints::reuse) {
      bytes[i] = kept->second.bytes;
    } else {
      f.unread.push_back(pids[i]);
      f.places.push_back(i);
    }
  }
  if (f.unread.empty()) return;
  proc_.proportionalFootprints(f.unread, f.read);
  for (std::size_t k = 0; k < f.unread.size() && k < f.read.size(); ++k) {
    bytes[f.places[k]] = f.read[k];
    f.kept[f.unread[k]] = {now, f.read[k]};
  }
}

}  // namespace ombrelith::helper
