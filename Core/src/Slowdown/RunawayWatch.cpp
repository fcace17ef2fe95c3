#include "Core/Slowdown/RunawayWatch.h"

#include <algorithm>
#include <array>

#include "Core/Records/Snapshot.h"

namespace ombrelith::core {

namespace {

bool isWatchedRuntime(std::string_view name) {
  static constexpr std::array<std::string_view, 11> runtimes{
      "node", "bun", "deno", "ruby", "java", "php", "beam.smp", "dotnet", "esbuild", "uvicorn", "gunicorn"};
  return std::find(runtimes.begin(), runtimes.end(), name) != runtimes.end();
}

}  // namespace

std::size_t RunawayWatch::KeyHash::operator()(const Key& k) const { return hashFields(k.pid, k.name); }

bool RunawayWatch::watches(std::string_view name) {
  return isWatchedRuntime(name) || name.starts_with("python") || name.starts_with("Python");
}

std::vector<RunawayWatch::Finding> RunawayWatch::observe(const Snapshot& snapshot, double stuckAfter) {
  const Date at = snapshot.at;
  // After a pause (sleep, a stalled pipeline) or a clock that went back, the
  // busy times and memory samples no longer describe one stretch.
  if (lastAt_ && (referenceSeconds(at) - referenceSeconds(*lastAt_) > longestGap || at < *lastAt_))
    for (auto& [key, state] : tracked_) {
      state.hotSince.reset();
      state.memory.clear();
    }
  // Every stretch still open began at or before the last snapshot: this
  // one's figures stand for the seconds since it.
  const double step = lastAt_ ? referenceSeconds(at) - referenceSeconds(*lastAt_) : 0;
  lastAt_ = at;

  const double cores = std::max<double>(1, static_cast<double>(snapshot.system.cpu.perCorePercent.size()));
  std::unordered_map<Key, Tracked, KeyHash> seen;
  std::vector<Finding> findings;
  for (const auto& process : snapshot.processes) {
    if (!watches(process.name)) continue;
    Key key{process.pid, process.name};
    // Entries move from the old table to the new one, so whatever is not seen
    // in this snapshot is dropped with the old table.
    auto [slot, fresh] = seen.try_emplace(key);
    if (fresh)
      if (auto old = tracked_.find(key); old != tracked_.end()) slot->second = std::move(old->second);
    Tracked& state = slot->second;
    const Finding base{process.pid, process.name, process.app, Stuck{}};

    // A busy stretch lasts while the process has used a full core on
    // average since it began, so a second or two under it (a loaded
    // machine, a pause for I/O) does not start the count again; a dip long
    // enough to bring the average under a full core ends it.
    const double used = process.cpuPercent * cores / 100;  // cores' worth
    if (state.hotSince) {
      state.busyCoreSeconds += used * step;
      if (state.busyCoreSeconds < fullCore * (referenceSeconds(at) - referenceSeconds(*state.hotSince)))
        state.hotSince.reset();
    }
    if (!state.hotSince && used >= fullCore) {
      state.hotSince = at;
      state.busyCoreSeconds = 0;
    }
    if (state.hotSince) {
      const double elapsed = referenceSeconds(at) - referenceSeconds(*state.hotSince);
      if (elapsed >= stuckAfter && !state.reportedStuck) {
        state.reportedStuck = true;
        Finding stuck = base;
        stuck.kind = Stuck{elapsed};
        findings.push_back(std::move(stuck));
      }
    }
    if (auto leak = checkLeak(state, at, process.footprintBytes, base)) findings.push_back(std::move(*leak));
  }
  tracked_ = std::move(seen);
  return findings;
}

std::optional<RunawayWatch::Finding> RunawayWatch::checkLeak(Tracked& state, Date at, std::uint64_t current,
                                                             const Finding& base) {
  const double now = referenceSeconds(at);
  auto& samples = state.memory;
  if (!samples.empty() && now - referenceSeconds(samples.back().at) < memoryEvery) return std::nullopt;
  samples.push_back({at, current});
  std::erase_if(samples, [&](const MemorySample& s) { return now - referenceSeconds(s.at) > leakWindow; });

  const MemorySample& first = samples.front();
  const bool longEnough = now - referenceSeconds(first.at) >= judgedAfter;
  // Compared without adding, so a huge first figure cannot wrap around.
  const bool grew = current >= first.bytes && current - first.bytes >= leakGrowth;
  const bool highest =
      std::none_of(samples.begin(), samples.end(), [&](const MemorySample& s) { return s.bytes > current; });
  if (!longEnough || current < leakFloor || !grew || !highest || state.reportedLeak) return std::nullopt;
  state.reportedLeak = true;
  Finding leak = base;
  leak.kind = Leaking{current, current - first.bytes};
  return leak;
}

}  // namespace ombrelith::core
