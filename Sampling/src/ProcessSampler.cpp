#include "Sampling/ProcessSampler.h"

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

#include <unistd.h>

#include "Core/Foundation/Hashing.h"
#include "Platform/ProcessFiles.h"
#include "Platform/SystemFacts.h"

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

struct Identity {
  std::optional<std::string> path;
  std::string name;
  // The command name the identity was resolved from: a new one means the
  // process replaced its program image (exec) and is resolved again.
  std::size_t comm = 0;
};

// The kernel keeps at most 15 bytes of a command name.
constexpr std::size_t commandNameLimit = 15;

std::string_view lastPathPiece(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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
  std::string statBuffer, statusBuffer, ioBuffer, scratch;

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

  Identity resolve(pid_t pid, std::string_view comm, std::size_t commHash) {
    Identity identity;
    identity.comm = commHash;
    std::string name = platform::isValidUTF8(comm) ? std::string(comm) : platform::repairedUTF8(comm);

    std::optional<std::string> exeTarget;
    bool linkRead = false;
    if (auto link = folder->readLink(pid, "exe"); link && !link->empty()) {
      linkRead = true;
      std::string_view target = platform::executableTarget(*link);
      if (target.starts_with('/') && platform::isValidUTF8(target)) exeTarget = std::string(target);
    }

    // The first argument, read only when it is needed: for the path when the
    // link is unreadable, or for the name when the link's does not extend a
    // command name the kernel may have cut.
    std::optional<std::string> argument;
    auto firstArgument = [&]() -> const std::string& {
      if (!argument) {
        auto line = folder->read(pid, "cmdline", scratch);
        argument = line ? std::string(platform::firstArgument(*line)) : std::string();
      }
      return *argument;
    };

    identity.path = exeTarget;
    if (!linkRead) {
      const std::string& first = firstArgument();
      if (first.starts_with('/') && platform::isValidUTF8(first)) identity.path = first;
    }

    // A cut name is the start of the real one: take the first of the
    // executable's file name and the first argument's that extends it.
    if (comm.size() >= commandNameLimit) {
      auto extends = [&](std::string_view candidate) {
        return candidate.size() > comm.size() && candidate.starts_with(comm) && platform::isValidUTF8(candidate);
      };
      std::string_view fromExecutable = exeTarget ? lastPathPiece(*exeTarget) : std::string_view();
      if (extends(fromExecutable)) {
        name = std::string(fromExecutable);
      } else if (std::string_view fromArgument = lastPathPiece(firstArgument()); extends(fromArgument)) {
        name = std::string(fromArgument);
      }
    }
    identity.name = std::move(name);
    return identity;
  }
};

ProcessSampler::ProcessSampler(platform::SystemRoots roots) : state_(std::make_unique<State>()) {
  state_->roots = std::move(roots);
  state_->boot = bootDate(state_->roots);
  long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond > 0) state_->ticksPerSecond = static_cast<std::uint64_t>(perSecond);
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
    return std::unexpected(core::SamplingError::sysctl(error.source, error.code.value()));
  };
  // Opened for each pass (a microsecond), so a table that goes away is
  // noticed rather than read through a stale descriptor.
  auto folder = platform::ProcessFolder::open(s.roots.proc);
  if (!folder) return fail(folder.error());
  s.folder = std::move(*folder);
  if (auto listed = s.folder->listProcesses(s.pids); !listed) return fail(listed.error());

  std::vector<core::ProcessReading> readings;
  readings.reserve(s.pids.size());
  s.seen.clear();
  s.seen.reserve(s.pids.size());

  for (pid_t pid : s.pids) {
    // A process that ends while the pass runs has no files any more: it is
    // simply not in this pass.
    auto statText = s.folder->read(pid, "stat", s.statBuffer);
    if (!statText) continue;
    auto stat = platform::parseProcessStat(*statText);
    if (!stat || stat->state == 'Z' || stat->state == 'X') continue;
    auto statusText = s.folder->read(pid, "status", s.statusBuffer);
    if (!statusText) continue;
    auto status = platform::parseProcessStatus(*statusText);
    if (!status) continue;

    const Key key{pid, stat->startTicks};
    s.seen.insert(key);
    const std::size_t commHash = std::hash<std::string_view>{}(stat->name);

    auto cached = s.identities.find(key);
    const bool skipUsage = cached != s.identities.end() && skippingUsageFor.contains(pid);
    if (cached == s.identities.end()) {
      cached = s.identities.emplace(key, s.resolve(pid, stat->name, commHash)).first;
    } else if (cached->second.comm != commHash) {
      cached->second = s.resolve(pid, stat->name, commHash);
    }
    const Identity& identity = cached->second;

    core::ProcessReading reading;
    reading.pid = pid;
    reading.parentPID = stat->parentPID;
    reading.uid = status->effectiveUID;
    reading.name = identity.name;
    reading.executablePath = identity.path;
    reading.startTime = s.startDate(stat->startTicks);

    if (!skipUsage && !s.refused.contains(key)) {
      auto ioText = s.folder->read(pid, "io", s.ioBuffer);
      if (!ioText) {
        // Another user's process, or one that cannot be traced: the kernel
        // will refuse it for as long as it lives.
        if (ioText.error() == EACCES || ioText.error() == EPERM) s.refused.insert(key);
      } else if (auto io = platform::parseProcessIO(*ioText)) {
        reading.cpuTime = s.cpuTime(stat->userTicks + stat->systemTicks);
        reading.footprintBytes = status->anonymousBytes + status->swapBytes;
        reading.diskReadBytes = io->readBytes;
        reading.diskWriteBytes = io->writeBytes;
        reading.isComplete = true;
      }
    }
    readings.push_back(std::move(reading));
  }

  if (s.identities.size() > 2 * s.seen.size()) {
    std::erase_if(s.identities, [&](const auto& entry) { return !s.seen.contains(entry.first); });
  }
  if (s.refused.size() > s.seen.size()) {
    std::erase_if(s.refused, [&](const Key& key) { return !s.seen.contains(key); });
  }
  return readings;
}

}  // namespace ombrelith::sampling
