#include "Sampling/ProcessSampler.h"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Core/Foundation/Hashing.h"
#include "Platform/MemoryInfo.h"
#include "Platform/ProcessFiles.h"
#include "Platform/SystemFacts.h"
#include "Sampling/ProcessNaming.h"

namespace ombrelith::sampling {

namespace {

// One process instance: a pid the kernel hands out again gets a later start.
struct Key {
  pid_t pid = 0;
  std::uint64_t startTicks = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

struct KeyHash {
  std::size_t operator()(const Key& key) const { return core::hashFields(key.pid, key.startTicks); }
};

// The usage figures of the last pass that read a process's files, with the
// CPU ticks they were read at, its own and its reaped children's.
struct Usage {
  std::uint64_t ticks = 0;
  std::uint64_t childTicks = 0;
  std::uint64_t footprintBytes = 0;
  std::uint64_t readBytes = 0;
  std::uint64_t writeBytes = 0;
};

struct Identity {
  std::optional<std::string> path;
  std::string name;
  // The command name the identity was resolved from: a new one means the
  // process replaced its program image (exec) and is resolved again.
  std::size_t comm = 0;
  // The effective user, from the status file when the identity was resolved
  // and whenever that file is read again (see ownerRecheckPasses).
  uid_t owner = 0;
  // Absent until read, and again after a resolution or a failed read.
  std::optional<Usage> usage;
};

// The per-process files a pass reads, each with a slot among the kept
// descriptors.
enum class ProcessFile : std::uint8_t { stat, statm, io, status };
constexpr std::size_t processFileCount = 4;
constexpr std::array<const char*, processFileCount> processFileNames{"stat", "statm", "io", "status"};

// A process may change its effective user without exec (a service dropping
// root): the owner is read again from its status file every this many
// passes, staggered by pid, even when nothing else needs that file.
constexpr std::uint64_t ownerRecheckPasses = 60;

// A process whose CPU ticks have not moved since its files were last read has
// not run: its storage counters and memory stand where they were, and its
// io and memory files are not read again. Its children's ticks must not have
// moved either: reaping a child adds the child's storage bytes to the
// parent's io file, and the pass at which that happens must see them. Its
// memory may still change without it running (the kernel drops pages it
// freed lazily, or swaps some out), so those files are read again every this
// many passes, staggered by pid; the storage counters are cumulative, so
// bytes counted meanwhile are only seen later, never lost.
constexpr std::uint64_t idleRecheckPasses = 10;

// Descriptors kept are limited to what the process may open less this many,
// left for everything else the app opens.
constexpr std::size_t descriptorReserve = 1024;

// One process's kept descriptors, by pid: a descriptor that answers ESRCH
// belonged to an ended process, whatever now has its pid.
struct KeptFiles {
  std::array<core::UniqueFd, processFileCount> files;
  std::uint64_t lastPass = 0;
};

core::Date bootDate(const platform::SystemRoots& roots) {
  if (auto boot = platform::bootTime(roots)) return *boot;
  // Without the kernel's figure: the wall clock less the time since boot.
  timespec wall{}, sinceBoot{};
  ::clock_gettime(CLOCK_REALTIME, &wall);
  ::clock_gettime(CLOCK_BOOTTIME, &sinceBoot);
  double unix = static_cast<double>(wall.tv_sec - sinceBoot.tv_sec) +
                static_cast<double>(wall.tv_nsec - sinceBoot.tv_nsec) / 1e9;
  return core::ReferenceClock::fromUnixSeconds(unix);
}

}  // namespace

struct ProcessSampler::State {
  platform::SystemRoots roots;
  std::optional<platform::ProcessFolder> folder;
  // Start times are boot time plus ticks. The boot time is taken once: the
  // kernel's figure follows wall-clock corrections, and a start that moved
  // between passes would read as a new process.
  core::Date boot;
  std::uint64_t ticksPerSecond = 100;

  std::unordered_map<Key, Identity, KeyHash> identities;
  std::unordered_set<Key, KeyHash> refused;

  // Kept from pass to pass so that a pass allocates no buffers.
  std::unordered_set<Key, KeyHash> seen;
  std::vector<pid_t> pids;
  std::string statBuffer, statusBuffer, ioBuffer, statmBuffer, scratch;
  std::uint64_t pass = 0;
  std::uint64_t pageSize = 4096;

  // Over the kernel's table the files a pass reads are opened once and read
  // again at every pass (a pread costs half an open, read and close), as
  // many as the descriptor limit allows; the rest are opened for each read.
  std::unordered_map<pid_t, KeptFiles> kept;
  std::size_t keptCount = 0;
  std::optional<std::size_t> keptBudget;  // set at the first pass over the kernel's table

  void dropKeptFiles() {
    kept.clear();
    keptCount = 0;
  }

  // How many descriptors may be kept: the soft limit raised to the hard one,
  // less the reserve.
  static std::size_t descriptorBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    if (limit.rlim_cur < limit.rlim_max) {
      rlimit raised = limit;
      raised.rlim_cur = limit.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return 1u << 20;
    return limit.rlim_cur > descriptorReserve ? static_cast<std::size_t>(limit.rlim_cur) - descriptorReserve : 0;
  }

  // One file of one process, through its kept descriptor when there is one;
  // a file without one gets one when `keep` and the budget allow.
  std::expected<std::string_view, int> read(pid_t pid, ProcessFile which, std::string& buffer, bool keep = true) {
    const char* name = processFileNames[static_cast<std::size_t>(which)];
    if (!folder->isKernelTable()) return folder->read(pid, name, buffer);
    if (!keptBudget) keptBudget = descriptorBudget();

    auto entry = kept.find(pid);
    if (entry != kept.end()) {
      core::UniqueFd& fd = entry->second.files[static_cast<std::size_t>(which)];
      if (fd) {
        auto text = platform::ProcessFolder::readFromStart(fd.get(), buffer);
        if (text || text.error() != ESRCH) return text;
        // The instance these descriptors followed has ended; its pid may
        // already name a new process, which is opened afresh below.
        forget(entry);
        entry = kept.end();
      }
    }
    if (!keep || keptCount >= *keptBudget) return folder->read(pid, name, buffer);
    auto opened = folder->openFile(pid, name);
    if (!opened) {
      if (opened.error() == EMFILE || opened.error() == ENFILE) {
        // Short of descriptors after all: let every kept one go and keep at
        // most half as many from now on.
        *keptBudget = keptCount / 2;
        dropKeptFiles();
        return folder->read(pid, name, buffer);
      }
      return std::unexpected(opened.error());
    }
    if (entry == kept.end()) entry = kept.try_emplace(pid).first;
    entry->second.lastPass = pass;
    auto text = platform::ProcessFolder::readFromStart(opened->get(), buffer);
    entry->second.files[static_cast<std::size_t>(which)] = std::move(*opened);
    ++keptCount;
    return text;
  }

  void forget(std::unordered_map<pid_t, KeptFiles>::iterator entry) {
    for (const auto& fd : entry->second.files)
      if (fd) --keptCount;
    kept.erase(entry);
  }

  void markKept(pid_t pid) {
    if (auto entry = kept.find(pid); entry != kept.end()) entry->second.lastPass = pass;
  }

  // Whether any swap is in use: when none is, no process has swapped pages
  // and the private resident pages of statm are the whole footprint. Unknown
  // counts as in use: the status file tells.
  bool swapInUse() const { return platform::readSwapInUse(roots).value_or(true); }

  core::Duration cpuTime(std::uint64_t ticks) const {
    // Split so that the products stay within 64 bits.
    constexpr std::uint64_t billion = 1'000'000'000;
    const std::uint64_t whole = ticks / ticksPerSecond, part = ticks % ticksPerSecond;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (whole > largest / billion) return core::Duration(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t nanoseconds = whole * billion + part * billion / ticksPerSecond;
    return core::Duration(static_cast<std::int64_t>(std::min(nanoseconds, largest)));
  }

  core::Date startDate(std::uint64_t ticks) const {
    return boot + core::ReferenceClock::duration(static_cast<double>(ticks) / static_cast<double>(ticksPerSecond));
  }

  Identity resolve(pid_t pid, std::string_view comm, std::size_t commHash, uid_t owner) {
    ProcessNaming naming = nameProcess(*folder, pid, comm, scratch);
    Identity identity;
    identity.path = std::move(naming.executablePath);
    identity.name = std::move(naming.name);
    identity.comm = commHash;
    identity.owner = owner;
    return identity;
  }
};

ProcessSampler::ProcessSampler(platform::SystemRoots roots) : state_(std::make_unique<State>()) {
  state_->roots = std::move(roots);
  state_->boot = bootDate(state_->roots);
  long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond > 0) state_->ticksPerSecond = static_cast<std::uint64_t>(perSecond);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pageSize > 0) state_->pageSize = static_cast<std::uint64_t>(pageSize);
}

ProcessSampler::~ProcessSampler() = default;

std::expected<std::vector<core::ProcessReading>, core::SamplingError> ProcessSampler::sample() { return readAll({}); }

std::expected<std::vector<core::ProcessReading>, core::SamplingError> ProcessSampler::sampleSkippingUsage(
    const std::set<std::int32_t>& skippingUsageFor) {
  return readAll(skippingUsageFor);
}

std::expected<std::vector<core::ProcessReading>, core::SamplingError> ProcessSampler::readAll(
    const std::set<std::int32_t>& skippingUsageFor) {
  std::lock_guard lock(mutex_);
  State& s = *state_;

  auto fail = [&](const platform::PlatformError& error) {
    // No process was seen: nothing cached stays trustworthy.
    s.identities.clear();
    s.refused.clear();
    s.dropKeptFiles();
    return std::unexpected(core::SamplingError::sysctl(error.source, error.code.value()));
  };
  // Opened for each pass (a microsecond), so a table that goes away is
  // noticed rather than read through a stale descriptor.
  auto folder = platform::ProcessFolder::open(s.roots.proc);
  if (!folder) return fail(folder.error());
  s.folder = std::move(*folder);
  if (auto listed = s.folder->listProcesses(s.pids); !listed) return fail(listed.error());
  ++s.pass;
  // The status file (the costliest of a process's files) is read only where
  // its figures are needed: a new or changed identity's owner, the swapped
  // pages while swap is in use, and the owner's periodic check.
  const bool swapInUse = s.swapInUse();

  std::vector<core::ProcessReading> readings;
  readings.reserve(s.pids.size());
  s.seen.clear();
  s.seen.reserve(s.pids.size());

  for (pid_t pid : s.pids) {
    // A process that ends while the pass runs has no files any more: it is
    // simply not in this pass.
    auto statText = s.read(pid, ProcessFile::stat, s.statBuffer);
    if (!statText) continue;
    auto stat = platform::parseProcessStat(*statText);
    if (!stat || stat->state == 'Z' || stat->state == 'X') continue;
    s.markKept(pid);

    const Key key{pid, stat->startTicks};
    const std::size_t commHash = std::hash<std::string_view>{}(stat->name);
    auto cached = s.identities.find(key);
    const bool known = cached != s.identities.end();
    const bool skipUsage = known && skippingUsageFor.contains(pid);
    const bool readUsage = !skipUsage && !s.refused.contains(key);
    const bool resolving = !known || cached->second.comm != commHash;
    const bool ownerDue = (s.pass + static_cast<std::uint64_t>(pid)) % ownerRecheckPasses == 0;
    const std::uint64_t ticks = stat->userTicks + stat->systemTicks;
    const std::uint64_t childTicks = stat->childUserTicks + stat->childSystemTicks;
    const bool idle = known && !resolving && cached->second.usage && cached->second.usage->ticks == ticks &&
                      cached->second.usage->childTicks == childTicks;
    const bool readFiles = readUsage && (!idle || (s.pass + static_cast<std::uint64_t>(pid)) % idleRecheckPasses == 0);

    std::optional<platform::ProcessStatus> status;
    if (resolving || ownerDue || (readFiles && swapInUse)) {
      // Kept only where it is read for the usage.
      auto statusText = s.read(pid, ProcessFile::status, s.statusBuffer, readFiles && swapInUse);
      if (!statusText) continue;
      status = platform::parseProcessStatus(*statusText);
      if (!status) continue;
    }
    s.seen.insert(key);

    if (!known) {
      cached = s.identities.emplace(key, s.resolve(pid, stat->name, commHash, status->effectiveUID)).first;
    } else if (resolving) {
      cached->second = s.resolve(pid, stat->name, commHash, status->effectiveUID);
    } else if (status) {
      cached->second.owner = status->effectiveUID;
    }
    Identity& identity = cached->second;

    core::ProcessReading reading;
    reading.pid = pid;
    reading.parentPID = stat->parentPID;
    reading.uid = identity.owner;
    reading.name = identity.name;
    reading.executablePath = identity.path;
    reading.startTime = s.startDate(stat->startTicks);

    if (readUsage && !readFiles) {
      reading.cpuTime = s.cpuTime(ticks);
      reading.childCPUTime = s.cpuTime(childTicks);
      reading.footprintBytes = identity.usage->footprintBytes;
      reading.diskReadBytes = identity.usage->readBytes;
      reading.diskWriteBytes = identity.usage->writeBytes;
      reading.isComplete = true;
    } else if (readUsage) {
      identity.usage.reset();
      auto ioText = s.read(pid, ProcessFile::io, s.ioBuffer);
      if (!ioText) {
        // Another user's process, or one that cannot be traced: the kernel
        // will refuse it for as long as it lives.
        if (ioText.error() == EACCES || ioText.error() == EPERM) s.refused.insert(key);
      } else if (auto io = platform::parseProcessIO(*ioText)) {
        std::optional<std::uint64_t> footprint;
        if (status) {
          footprint = status->anonymousBytes + status->swapBytes;
        } else {
          // No swap in use: the private resident pages are the footprint.
          auto statmText = s.read(pid, ProcessFile::statm, s.statmBuffer);
          if (!statmText) continue;  // ended during the pass
          if (auto statm = platform::parseProcessStatm(*statmText)) footprint = statm->anonymousPages() * s.pageSize;
        }
        if (footprint) {
          reading.cpuTime = s.cpuTime(ticks);
          reading.childCPUTime = s.cpuTime(childTicks);
          reading.footprintBytes = *footprint;
          reading.diskReadBytes = io->readBytes;
          reading.diskWriteBytes = io->writeBytes;
          reading.isComplete = true;
          identity.usage = Usage{ticks, childTicks, *footprint, io->readBytes, io->writeBytes};
        }
      }
    }
    readings.push_back(std::move(reading));
  }

  // Descriptors of processes that have ended (or were not met this pass).
  for (auto entry = s.kept.begin(); entry != s.kept.end();) {
    auto next = std::next(entry);
    if (entry->second.lastPass != s.pass) s.forget(entry);
    entry = next;
  }

  if (s.identities.size() > 2 * s.seen.size()) {
    std::erase_if(s.identities, [&](const auto& entry) { return !s.seen.contains(entry.first); });
  }
  if (s.refused.size() > s.seen.size()) {
    std::erase_if(s.refused, [&](const Key& key) { return !s.seen.contains(key); });
  }
  return readings;
}

void ProcessSampler::proportionalFootprints(std::span<const std::int32_t> pids,
                                            std::vector<std::optional<std::uint64_t>>& bytes) {
  std::lock_guard lock(mutex_);
  State& s = *state_;
  bytes.assign(pids.size(), std::nullopt);
  if (!s.folder) {
    auto folder = platform::ProcessFolder::open(s.roots.proc);
    if (!folder) return;
    s.folder = std::move(*folder);
  }
  for (std::size_t i = 0; i < pids.size(); ++i) {
    auto text = s.folder->read(pids[i], "smaps_rollup", s.scratch);
    if (!text) continue;
    if (auto memory = platform::parseSmapsRollup(*text)) bytes[i] = memory->footprintBytes();
  }
}

}  // namespace ombrelith::sampling
