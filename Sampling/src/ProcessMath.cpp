#include "Sampling/ProcessMath.h"

#include <algorithm>
#include <utility>

namespace ombrelith::sampling {

namespace {

constexpr double billion = 1e9;

// A start date is the boot time plus the start's clock ticks, and Linux
// gives the boot time in whole seconds and the start in whole ticks, both
// cut rather than rounded: a date up to a second and a tick before the real
// start. Without this allowance a process that started within a one-second
// interval mostly looks older than it, and its first interval (for a
// compiler, most of its life) would count nowhere.
constexpr double startDateSlack = 1.1;

std::uint64_t nanoseconds(core::Duration duration) {
  return duration.count() > 0 ? static_cast<std::uint64_t>(duration.count()) : 0;
}

// The growth of a cumulative counter; 0 when it went backwards.
std::uint64_t growth(std::uint64_t previous, std::uint64_t current) {
  return current >= previous ? current - previous : 0;
}

// The previous readings of a pid, from a map.
struct PreviousInMap {
  const std::unordered_map<std::int32_t, core::ProcessReading>& readings;
  const core::ProcessReading* operator()(std::int32_t pid) const {
    auto found = readings.find(pid);
    return found != readings.end() ? &found->second : nullptr;
  }
};

// The previous counters of a pid, from a list in increasing pid order: a
// cursor follows a pass in pid order, and a pid behind it is searched for.
struct PreviousInOrder {
  std::span<const ProcessMath::Counters> counters;
  std::size_t at = 0;
  const ProcessMath::Counters* operator()(std::int32_t pid) {
    if (at > 0 && at <= counters.size() && counters[at - 1].pid >= pid) {
      auto found = std::ranges::lower_bound(counters, pid, {}, &ProcessMath::Counters::pid);
      at = static_cast<std::size_t>(found - counters.begin());
    }
    while (at < counters.size() && counters[at].pid < pid) ++at;
    if (at < counters.size() && counters[at].pid == pid) return &counters[at++];
    return nullptr;
  }
};

// Each current reading's app: from a map by pid, or from a list in the
// readings' order.
struct AppsInMap {
  const std::unordered_map<std::int32_t, core::AppIdentity>& apps;
  const core::AppIdentity* operator()(std::size_t, std::int32_t pid) const {
    auto found = apps.find(pid);
    return found != apps.end() ? &found->second : nullptr;
  }
};
struct AppsInOrder {
  std::span<const core::AppIdentity* const> apps;
  const core::AppIdentity* operator()(std::size_t index, std::int32_t) const {
    return index < apps.size() ? apps[index] : nullptr;
  }
};

// A sample written over: every figure starts afresh, and the two texts keep
// their storage for the texts about to be copied in.
core::ProcessSample& reused(core::ProcessSample& sample) {
  std::string app = std::move(sample.app), name = std::move(sample.name);
  sample = core::ProcessSample{};
  sample.app = std::move(app);
  sample.name = std::move(name);
  return sample;
}

// Writes one sample per current reading over `out`, whose elements (and
// their texts' storage) are reused in order.
template <class Previous, class Apps>
void processSamples(Previous previous, std::span<const core::ProcessReading> current, const Apps& apps,
                    const std::unordered_map<std::int32_t, std::uint64_t>& previousGPU,
                    const std::unordered_map<std::int32_t, std::uint64_t>& currentGPU, core::Duration interval,
                    core::Date now, std::int64_t cores,
                    const std::optional<std::unordered_map<std::int32_t, double>>& gpuPercents,
                    const core::EnergyCoefficients& coefficients, std::vector<core::ProcessSample>& out,
                    std::span<const ProcessMath::Reaping::Bytes> reaped = {}) {
  out.resize(current.size());
  if (current.empty()) return;

  const double seconds = core::toSeconds(interval);
  const double coreCount = static_cast<double>(std::max<std::int64_t>(cores, 1));

  std::size_t written = 0;
  for (const auto& r : current) {
    const auto* prev = previous(r.pid);
    if (prev && (prev->startTime != r.startTime || prev->isComplete != r.isComplete)) prev = nullptr;

    std::optional<double> span;
    if (seconds > 0) {
      if (prev) {
        span = seconds;
      } else {
        // New to this pass: everything it counted happened inside the
        // interval, so it is its share of the interval, like every other
        // figure of the pass. Unless it is older than the interval: it
        // existed before the previous pass but was not matched, and its
        // counters hold more than this interval. A start date may be up to
        // a second early (see startDateSlack).
        const double age = (now - r.startTime).count();
        if (age > 0 && age < seconds + startDateSlack) span = seconds;
      }
    }

    const std::size_t index = written;
    const core::AppIdentity* app = apps(written, r.pid);
    core::ProcessSample& sample = reused(out[written++]);
    sample.pid = r.pid;
    if (app)
      sample.app.assign(app->id);
    else
      sample.app.assign(core::AppIdentity::other(r.name).id);
    sample.name.assign(r.name);
    sample.footprintBytes = r.footprintBytes;  // a level, taken as read

    const std::uint64_t cpuNs = nanoseconds(r.cpuTime);
    double cpuRate = 0;  // nanoseconds of CPU per second
    if (span) {
      const std::uint64_t used = prev ? growth(nanoseconds(prev->cpuTime), cpuNs) : cpuNs;
      cpuRate = static_cast<double>(used) / *span;
    }
    sample.cpuPercent = std::min(cpuRate / billion / coreCount * 100, 100.0);

    if (gpuPercents) {
      auto found = gpuPercents->find(r.pid);
      sample.gpuPercent = found != gpuPercents->end() ? found->second : 0.0;
    } else if (!currentGPU.empty()) {
      double percent = 0;
      auto before = previousGPU.find(r.pid);
      auto after = currentGPU.find(r.pid);
      if (prev && seconds > 0 && before != previousGPU.end() && after != currentGPU.end() &&
          after->second >= before->second) {
        percent = std::min(static_cast<double>(after->second - before->second) / seconds / billion * 100, 100.0);
      }
      sample.gpuPercent = percent;
    }

    std::uint64_t bytesRead = prev ? growth(prev->diskReadBytes, r.diskReadBytes) : r.diskReadBytes;
    std::uint64_t bytesWritten = prev ? growth(prev->diskWriteBytes, r.diskWriteBytes) : r.diskWriteBytes;
    if (prev && index < reaped.size()) {
      // Its reaped children's bytes, which are not its own.
      bytesRead -= std::min(bytesRead, reaped[index].read);
      bytesWritten -= std::min(bytesWritten, reaped[index].written);
    }
    if (span) {
      sample.diskReadBPS = static_cast<double>(bytesRead) / *span;
      sample.diskWriteBPS = static_cast<double>(bytesWritten) / *span;
    }

    if (r.isComplete) {
      double energyMW = 0;
      if (span) {
        const std::uint64_t energy = prev ? growth(prev->energyNJ, r.energyNJ) : r.energyNJ;
        energyMW = static_cast<double>(energy) / *span / 1'000'000;
      }
      sample.energyMW = energyMW;
    }

    if (r.isComplete && span) {
      const std::uint64_t wakeups = prev ? growth(prev->wakeups, r.wakeups) : r.wakeups;
      const double cpuSeconds = cpuRate * *span / billion;
      const double gpuSeconds = *span * sample.gpuPercent.value_or(0) / 100;
      sample.energyImpact =
          coefficients.impact(cpuSeconds, static_cast<double>(wakeups), static_cast<double>(bytesRead),
                              static_cast<double>(bytesWritten), gpuSeconds, *span);
    }
  }
}

}  // namespace

std::vector<core::ProcessSample> ProcessMath::samples(
    const std::unordered_map<std::int32_t, core::ProcessReading>& previous,
    const std::vector<core::ProcessReading>& current, const std::unordered_map<std::int32_t, core::AppIdentity>& apps,
    const std::unordered_map<std::int32_t, std::uint64_t>& previousGPU,
    const std::unordered_map<std::int32_t, std::uint64_t>& currentGPU, core::Duration interval, core::Date now,
    std::int64_t cores, const std::optional<std::unordered_map<std::int32_t, double>>& gpuPercents,
    const core::EnergyCoefficients& coefficients) {
  std::vector<core::ProcessSample> out;
  processSamples(PreviousInMap{previous}, current, AppsInMap{apps}, previousGPU, currentGPU, interval, now, cores,
                 gpuPercents, coefficients, out);
  return out;
}

ProcessMath::Counters ProcessMath::Counters::of(const core::ProcessReading& reading) {
  Counters counters;
  counters.pid = reading.pid;
  counters.isComplete = reading.isComplete;
  counters.startTime = reading.startTime;
  counters.cpuTime = reading.cpuTime;
  counters.diskReadBytes = reading.diskReadBytes;
  counters.diskWriteBytes = reading.diskWriteBytes;
  counters.energyNJ = reading.energyNJ;
  counters.wakeups = reading.wakeups;
  counters.parentPID = reading.parentPID;
  counters.childCPUTime = reading.childCPUTime;
  return counters;
}

void ProcessMath::samplesInto(std::span<const Counters> previousByPID, std::span<const core::ProcessReading> current,
                              std::span<const core::AppIdentity* const> apps,
                              const std::unordered_map<std::int32_t, std::uint64_t>& previousGPU,
                              const std::unordered_map<std::int32_t, std::uint64_t>& currentGPU,
                              core::Duration interval, core::Date now, std::int64_t cores,
                              const std::optional<std::unordered_map<std::int32_t, double>>& gpuPercents,
                              const core::EnergyCoefficients& coefficients, std::vector<core::ProcessSample>& out,
                              std::span<const Reaping::Bytes> reaped) {
  processSamples(PreviousInOrder{previousByPID}, current, AppsInOrder{apps}, previousGPU, currentGPU, interval, now,
                 cores, gpuPercents, coefficients, out, reaped);
}

namespace {

// How many passes an owed child waits for its reaper's counters to show it:
// a process that did not run keeps the storage counters of its last reading
// for up to ten passes (the sampler reads them again then), and a parent may
// reap a while after its child ended.
constexpr int owedPasses = 12;
// How far up an orphan's ancestors its reaper is looked for.
constexpr std::size_t ancestorsLookedAt = 16;
constexpr std::size_t notFound = static_cast<std::size_t>(-1);

// The current readings by pid: in place when they come in pid order, as
// nearly every pass does, else through their indexes put in that order.
class ReadingsByPID {
 public:
  explicit ReadingsByPID(std::span<const core::ProcessReading> readings) : readings_(readings) {
    bool increasing = true;
    for (std::size_t i = 1; i < readings.size() && increasing; ++i) increasing = readings[i - 1].pid < readings[i].pid;
    if (increasing) return;
    order_.resize(readings.size());
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = i;
    std::ranges::stable_sort(order_, {}, [&](std::size_t i) { return readings[i].pid; });
  }

  // The first reading of the instance, or notFound when it is not running.
  std::size_t find(const ProcessMath::Instance& who) const {
    std::size_t at = notFound;
    if (order_.empty()) {
      auto found = std::ranges::lower_bound(readings_, who.pid, {}, &core::ProcessReading::pid);
      if (found != readings_.end() && found->pid == who.pid) at = static_cast<std::size_t>(found - readings_.begin());
    } else {
      auto found = std::ranges::lower_bound(order_, who.pid, {}, [&](std::size_t i) { return readings_[i].pid; });
      if (found != order_.end() && readings_[*found].pid == who.pid) at = *found;
    }
    return at != notFound && readings_[at].startTime == who.startTime ? at : notFound;
  }

 private:
  std::span<const core::ProcessReading> readings_;
  std::vector<std::size_t> order_;
};

const ProcessMath::Counters* previousOf(std::span<const ProcessMath::Counters> previous, std::int32_t pid) {
  auto found = std::ranges::lower_bound(previous, pid, {}, &ProcessMath::Counters::pid);
  return found != previous.end() && found->pid == pid ? &*found : nullptr;
}

// One reaper's growth over the interval and what of it is left unexplained
// as its owed children are found in it.
struct Ledger {
  std::size_t index = 0;  // its current reading
  const ProcessMath::Counters* before = nullptr;
  std::uint64_t readGrowth = 0, writeGrowth = 0;
  std::uint64_t cpu = 0, read = 0, written = 0;  // left of its children's time and of its bytes
  std::vector<std::size_t> cpuHeld, bytesHeld;   // owed children found held this pass
  bool blind = false;                            // a child whose counters were never read ended
};

// `total` shared by `weights` (equally when they are all 0), in whole units
// that add up to it.
template <class Weight>
std::vector<std::uint64_t> shares(std::uint64_t total, std::span<const std::size_t> among, Weight weight) {
  std::vector<std::uint64_t> out(among.size(), 0);
  if (among.empty() || total == 0) return out;
  double sum = 0;
  for (std::size_t k : among) sum += std::max(weight(k), 0.0);
  std::uint64_t left = total;
  for (std::size_t j = 0; j + 1 < among.size(); ++j) {
    const double part = sum > 0 ? std::max(weight(among[j]), 0.0) / sum : 1.0 / static_cast<double>(among.size());
    out[j] = std::min(left, static_cast<std::uint64_t>(static_cast<double>(total) * part));
    left -= out[j];
  }
  out.back() = left;
  return out;
}

}  // namespace

void ProcessMath::reap(std::span<const Counters> previous, std::span<const core::ProcessReading> current,
                       core::Duration interval, std::vector<Owed>& owed, Reaping& out) {
  out.reaped.clear();
  out.charges.clear();
  const double seconds = core::toSeconds(interval);
  if (seconds <= 0 || current.empty()) return;
  const ReadingsByPID running(current);

  // The processes of the previous pass that have ended are owed to their
  // reaper: their parent, or, when it ended too, whichever of its ancestors
  // took its children.
  for (const Counters& was : previous) {
    if (running.find({was.pid, was.startTime}) != notFound) continue;
    const Counters* parent = previousOf(previous, was.parentPID);
    if (!parent || parent->pid == was.pid) continue;
    Owed entry;
    if (running.find({parent->pid, parent->startTime}) != notFound) {
      entry.reapers.push_back({parent->pid, parent->startTime});
    } else if (was.isComplete) {
      entry.orphaned = true;
      const Counters* up = parent;
      for (std::size_t depth = 0; depth < ancestorsLookedAt && up; ++depth) {
        up = up->parentPID > 0 && up->parentPID != up->pid ? previousOf(previous, up->parentPID) : nullptr;
        if (up && running.find({up->pid, up->startTime}) != notFound) entry.reapers.push_back({up->pid, up->startTime});
      }
    }
    if (entry.reapers.empty()) continue;
    if (was.app) entry.app = *was.app;
    entry.counted = was.isComplete;
    entry.cpuNs = nanoseconds(was.cpuTime) + nanoseconds(was.childCPUTime);
    entry.readBytes = was.diskReadBytes;
    entry.writeBytes = was.diskWriteBytes;
    entry.cpuPercent = was.cpuPercent;
    entry.diskReadBPS = was.diskReadBPS;
    entry.diskWriteBPS = was.diskWriteBPS;
    owed.push_back(std::move(entry));
  }

  // A reaper's growth, for the same instance read completely in both passes.
  std::vector<Ledger> ledgers;
  auto ledgerOf = [&](const Instance& who) -> std::size_t {
    const std::size_t at = running.find(who);
    if (at == notFound) return notFound;
    for (std::size_t l = 0; l < ledgers.size(); ++l)
      if (ledgers[l].index == at) return l;
    const core::ProcessReading& now = current[at];
    const Counters* before = previousOf(previous, who.pid);
    if (!now.isComplete || !before || before->startTime != who.startTime || !before->isComplete) return notFound;
    Ledger ledger;
    ledger.index = at;
    ledger.before = before;
    ledger.readGrowth = ledger.read = growth(before->diskReadBytes, now.diskReadBytes);
    ledger.writeGrowth = ledger.written = growth(before->diskWriteBytes, now.diskWriteBytes);
    ledger.cpu = growth(nanoseconds(before->childCPUTime), nanoseconds(now.childCPUTime));
    ledgers.push_back(std::move(ledger));
    return ledgers.size() - 1;
  };

  std::vector<char> bytesHeld(owed.size(), false);
  // Children found in their reaper's growth, the longest owed first, each
  // reaper's own children before the orphans it may have taken.
  auto settle = [&](std::size_t k) {
    Owed& child = owed[k];
    for (const Instance& who : child.reapers) {
      const std::size_t l = ledgerOf(who);
      if (l == notFound) continue;
      Ledger& ledger = ledgers[l];
      if (!child.counted) {
        ledger.blind = true;
        return;
      }
      const bool cpuNow = !child.cpuHeld && ledger.cpu >= child.cpuNs;
      if (!child.cpuHeld && !cpuNow) continue;
      if (cpuNow) {
        ledger.cpu -= child.cpuNs;
        ledger.cpuHeld.push_back(k);
      }
      if (ledger.read >= child.readBytes && ledger.written >= child.writeBytes) {
        ledger.read -= child.readBytes;
        ledger.written -= child.writeBytes;
        ledger.bytesHeld.push_back(k);
        bytesHeld[k] = true;
      }
      if (cpuNow) {
        // Its bytes are to be found with the reaper that took its time.
        child.cpuHeld = true;
        child.reapers = {who};
      }
      return;
    }
  };
  for (std::size_t k = 0; k < owed.size(); ++k)
    if (!owed[k].orphaned) settle(k);
  for (std::size_t k = 0; k < owed.size(); ++k)
    if (owed[k].orphaned) settle(k);

  // Every other process whose children's time grew reaped children no pass met.
  PreviousInOrder previousFor{previous};
  for (const auto& now : current) {
    const Counters* before = previousFor(now.pid);
    if (before && before->startTime == now.startTime && now.childCPUTime > before->childCPUTime)
      ledgerOf({now.pid, now.startTime});
  }

  auto ownBytes = [&](std::uint64_t left, double perSecond) {
    const double own = perSecond > 0 ? perSecond * seconds : 0;
    return own >= static_cast<double>(left) ? left : static_cast<std::uint64_t>(own);
  };
  for (const Ledger& ledger : ledgers) {
    // The bytes left are the reaper's own and its children's last
    // interval: it keeps what its own last rate would have done.
    std::uint64_t keptRead = ledger.read, keptWritten = ledger.written;
    if (ledger.blind || !ledger.bytesHeld.empty()) {
      keptRead = ownBytes(ledger.read, ledger.before->diskReadBPS);
      keptWritten = ownBytes(ledger.written, ledger.before->diskWriteBPS);
    }
    const Reaping::Bytes reaped{ledger.readGrowth - keptRead, ledger.writeGrowth - keptWritten};
    if (reaped != Reaping::Bytes{}) {
      out.reaped.resize(current.size());
      out.reaped[ledger.index] = reaped;
    }
    // An unread child's totals cannot be placed in time: nothing is charged.
    if (ledger.blind) continue;

    const auto cpu = shares(ledger.cpu, ledger.cpuHeld, [&](std::size_t k) { return owed[k].cpuPercent; });
    const auto read =
        shares(ledger.read - keptRead, ledger.bytesHeld, [&](std::size_t k) { return owed[k].diskReadBPS; });
    const auto written =
        shares(ledger.written - keptWritten, ledger.bytesHeld, [&](std::size_t k) { return owed[k].diskWriteBPS; });
    auto chargeTo = [&](std::size_t k) -> Reaping::Charge& {
      for (auto& charge : out.charges)
        if (charge.reaper == ledger.index && charge.app == owed[k].app) return charge;
      return out.charges.emplace_back(Reaping::Charge{owed[k].app, ledger.index});
    };
    for (std::size_t j = 0; j < ledger.cpuHeld.size(); ++j)
      if (cpu[j] > 0) chargeTo(ledger.cpuHeld[j]).cpuNs += cpu[j];
    for (std::size_t j = 0; j < ledger.bytesHeld.size(); ++j) {
      if (read[j] == 0 && written[j] == 0) continue;
      auto& charge = chargeTo(ledger.bytesHeld[j]);
      charge.readBytes += read[j];
      charge.writeBytes += written[j];
    }
    // No child found held: the time is that of children no pass met.
    if (ledger.cpuHeld.empty() && ledger.cpu > 0)
      out.charges.push_back(Reaping::Charge{std::nullopt, ledger.index, ledger.cpu});
  }

  // What is still owed waits, while a reaper of it may still take it in.
  std::size_t kept = 0;
  for (std::size_t k = 0; k < owed.size(); ++k) {
    Owed& child = owed[k];
    if (!child.counted || (child.cpuHeld && bytesHeld[k])) continue;
    // A reaper that ended, or whose counters this pass could not read,
    // shows nothing of the child any more.
    std::erase_if(child.reapers, [&](const Instance& who) {
      const std::size_t at = running.find(who);
      return at == notFound || !current[at].isComplete;
    });
    if (child.reapers.empty() || ++child.passes > owedPasses) continue;
    if (kept != k) owed[kept] = std::move(child);
    ++kept;
  }
  owed.resize(kept);
}

std::unordered_map<std::int32_t, double> ProcessMath::gpuPercents(
    const std::unordered_map<std::int32_t, std::uint64_t>& previous,
    const std::unordered_map<std::int32_t, std::uint64_t>& current,
    const std::unordered_map<std::int32_t, core::Date>& previousStarts,
    const std::unordered_map<std::int32_t, core::Date>& currentStarts, core::Duration interval) {
  const double seconds = core::toSeconds(interval);
  std::unordered_map<std::int32_t, double> out;
  out.reserve(current.size());
  for (const auto& [pid, time] : current) {
    double percent = 0;
    auto before = previous.find(pid);
    auto startNow = currentStarts.find(pid);
    auto startThen = previousStarts.find(pid);
    if (seconds > 0 && before != previous.end() && time >= before->second && startNow != currentStarts.end() &&
        startThen != previousStarts.end() && startThen->second == startNow->second) {
      percent = std::min(static_cast<double>(time - before->second) / seconds / billion * 100, 100.0);
    }
    out[pid] = percent;
  }
  return out;
}

}  // namespace ombrelith::sampling
