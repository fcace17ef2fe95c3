#include "Sampling/ProcessMath.h"

#include <algorithm>
#include <utility>

namespace ombrelith::sampling {

namespace {

constexpr double billion = 1e9;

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
                    const core::EnergyCoefficients& coefficients, std::vector<core::ProcessSample>& out) {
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
        // counters hold more than this interval.
        const double age = (now - r.startTime).count();
        if (age > 0 && age <= seconds) span = seconds;
      }
    }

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

    const std::uint64_t bytesRead = prev ? growth(prev->diskReadBytes, r.diskReadBytes) : r.diskReadBytes;
    const std::uint64_t bytesWritten = prev ? growth(prev->diskWriteBytes, r.diskWriteBytes) : r.diskWriteBytes;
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
  return Counters{reading.pid,           reading.isComplete,     reading.startTime, reading.cpuTime,
                  reading.diskReadBytes, reading.diskWriteBytes, reading.energyNJ,  reading.wakeups};
}

void ProcessMath::samplesInto(std::span<const Counters> previousByPID, std::span<const core::ProcessReading> current,
                              std::span<const core::AppIdentity* const> apps,
                              const std::unordered_map<std::int32_t, std::uint64_t>& previousGPU,
                              const std::unordered_map<std::int32_t, std::uint64_t>& currentGPU,
                              core::Duration interval, core::Date now, std::int64_t cores,
                              const std::optional<std::unordered_map<std::int32_t, double>>& gpuPercents,
                              const core::EnergyCoefficients& coefficients, std::vector<core::ProcessSample>& out) {
  processSamples(PreviousInOrder{previousByPID}, current, AppsInOrder{apps}, previousGPU, currentGPU, interval, now,
                 cores, gpuPercents, coefficients, out);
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
