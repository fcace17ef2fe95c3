#include "Grouping/AppAggregation.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "Core/Foundation/SortKey.h"

namespace ombrelith::grouping {

namespace {

// The running totals of one app while its samples are added.
struct Sum {
  core::AppIdentity identity;
  std::int64_t count = 0;
  double cpu = 0;
  std::uint64_t memory = 0;  // wraps around rather than stops
  double diskRead = 0;
  double diskWrite = 0;
  std::optional<double> energy, netIn, netOut, gpu, impact;

  core::AppAggregate aggregate() && {
    return {std::move(identity), count, cpu, memory, energy, diskRead, diskWrite, netIn, netOut, gpu, impact};
  }
};

// A figure that some processes lack: absent until one has it, then the
// others count as 0.
void addOptional(std::optional<double>& total, const std::optional<double>& value) {
  if (value) total = total.value_or(0) + *value;
}

// The name with its case folded, so names compare without regard to case and
// without any language's rules.
std::string foldedName(const std::string& name) {
  std::string out;
  icu::UnicodeString::fromUTF8(name).foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(out);
  return out;
}

}  // namespace

std::vector<core::AppAggregate> AppAggregation::aggregate(
    const std::vector<core::ProcessSample>& samples,
    const std::unordered_map<std::string, core::AppIdentity>& identities, std::int64_t dropped, bool gpuMeasured) {
  // Entries in the order their apps were first met, so equal rows come out
  // the same way every time.
  std::vector<Sum> sums;
  std::unordered_map<std::string, std::size_t> index;
  sums.reserve(identities.size());
  index.reserve(identities.size());

  auto entry = [&](const core::AppIdentity& identity) -> Sum& {
    auto [at, inserted] = index.try_emplace(identity.id, sums.size());
    if (inserted) sums.push_back(Sum{.identity = identity});
    return sums[at->second];
  };

  // A run of samples of one known app (a program's children, neighbours in
  // pid order) finds its entry once.
  const std::string* lastApp = nullptr;
  std::size_t lastEntry = 0;
  for (const auto& sample : samples) {
    std::size_t at = 0;
    if (lastApp && *lastApp == sample.app) {
      at = lastEntry;
    } else if (auto known = identities.find(sample.app); known != identities.end()) {
      Sum& found = entry(known->second);
      at = static_cast<std::size_t>(&found - sums.data());
      lastApp = &sample.app;
      lastEntry = at;
    } else {
      Sum& other = entry(core::AppIdentity::other(sample.name));
      at = static_cast<std::size_t>(&other - sums.data());
      lastApp = nullptr;
    }
    Sum& sum = sums[at];
    sum.count += 1;
    sum.cpu += sample.cpuPercent;
    sum.memory += sample.footprintBytes;
    sum.diskRead += sample.diskReadBPS;
    sum.diskWrite += sample.diskWriteBPS;
    addOptional(sum.energy, sample.energyMW);
    addOptional(sum.netIn, sample.netInBPS);
    addOptional(sum.netOut, sample.netOutBPS);
    addOptional(sum.gpu, sample.gpuPercent);
    addOptional(sum.impact, sample.energyImpact);
  }

  if (dropped >= 1) {
    auto known = identities.find("system");
    Sum& system = entry(known != identities.end() ? known->second : core::AppIdentity::system());
    system.count += dropped;
    if (gpuMeasured && !system.gpu) system.gpu = 0;
  }

  struct Row {
    core::AppAggregate aggregate;
    double rank;
    std::string folded;
  };
  std::vector<Row> rows;
  rows.reserve(sums.size());
  for (auto& sum : sums) {
    auto aggregate = std::move(sum).aggregate();
    const double rank = core::sortKey(aggregate.cpuPercent);
    std::string folded = foldedName(aggregate.app.name);
    rows.push_back({std::move(aggregate), rank, std::move(folded)});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    return a.folded < b.folded;
  });

  std::vector<core::AppAggregate> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(std::move(row.aggregate));
  return out;
}

std::vector<core::AppAggregate> AppAggregation::withSystemRemainder(const std::vector<core::AppAggregate>& apps,
                                                                    std::uint64_t memoryUsed, std::int64_t unreadable,
                                                                    double cpuTotal) {
  double cpuSum = 0;
  std::uint64_t memorySum = 0;
  for (const auto& app : apps) {
    cpuSum += app.cpuPercent;
    memorySum += app.memoryBytes;
  }
  const double difference = cpuTotal - cpuSum;
  const double cpuRemainder = difference >= 0 ? difference : 0;  // false for NaN too
  const std::uint64_t memoryRemainder = memoryUsed >= memorySum ? memoryUsed - memorySum : 0;

  std::vector<core::AppAggregate> out = apps;
  auto system = std::find_if(out.begin(), out.end(), [](const auto& app) { return app.app.id == "system"; });
  if (system != out.end()) {
    system->cpuPercent += cpuRemainder;
    system->memoryBytes += memoryRemainder;
  } else if (cpuRemainder > 0 || memoryRemainder > 0 || unreadable >= 1) {
    out.push_back(core::AppAggregate{.app = core::AppIdentity::system(),
                                     .processCount = unreadable,
                                     .cpuPercent = cpuRemainder,
                                     .memoryBytes = memoryRemainder});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return core::sortKey(a.cpuPercent) > core::sortKey(b.cpuPercent);
  });
  return out;
}

}  // namespace ombrelith::grouping
