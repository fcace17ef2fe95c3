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
  // ASCII folds to its lower case, with no need of ICU.
  if (std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out = name;
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  icu::UnicodeString::fromUTF8(name).foldCase(U_FOLD_CASE_DEFAULT).toUTF8String(out);
  return out;
}

}  // namespace

std::vector<core::AppAggregate> AppAggregation::aggregate(
    const std::vector<core::ProcessSample>& samples,
    const std::unordered_map<std::string, core::AppIdentity>& identities, std::int64_t dropped, bool gpuMeasured,
    std::span<const Unseen> unseen) {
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

  for (const auto& use : unseen) {
    auto known = identities.find(use.app.id);
    Sum& sum = entry(known != identities.end() ? known->second : use.app);
    sum.cpu += use.cpuPercent;
    sum.diskRead += use.diskReadBPS;
    sum.diskWrite += use.diskWriteBPS;
    addOptional(sum.impact, use.energyImpact);
    if (use.netInBPS > 0 || use.netOutBPS > 0) {
      addOptional(sum.netIn, use.netInBPS);
      addOptional(sum.netOut, use.netOutBPS);
    }
  }

  if (dropped >= 1) {
    auto known = identities.find("system");
    Sum& system = entry(known != identities.end() ? known->second : core::AppIdentity::system());
    system.count += dropped;
    if (gpuMeasured && !system.gpu) system.gpu = 0;
  }

  // The rows' keys are sorted, not the rows: each row is moved once, into
  // its place.
  struct Key {
    double rank;
    std::string folded;
    std::size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i)
    keys.push_back({core::sortKey(sums[i].cpu), foldedName(sums[i].identity.name), i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    return a.folded < b.folded;
  });

  std::vector<core::AppAggregate> out;
  out.reserve(keys.size());
  for (const auto& key : keys) out.push_back(std::move(sums[key.at]).aggregate());
  return out;
}

std::vector<core::AppAggregate> AppAggregation::withSystemRemainder(std::vector<core::AppAggregate> apps,
                                                                    std::uint64_t memoryUsed, std::int64_t unreadable,
                                                                    double cpuTotal, SystemRowChange* change) {
  double cpuSum = 0;
  std::uint64_t memorySum = 0;
  for (const auto& app : apps) {
    cpuSum += app.cpuPercent;
    memorySum += app.memoryBytes;
  }
  const double difference = cpuTotal - cpuSum;
  const double cpuRemainder = difference >= 0 ? difference : 0;  // false for NaN too
  const std::uint64_t memoryRemainder = memoryUsed >= memorySum ? memoryUsed - memorySum : 0;

  SystemRowChange done;
  auto system = std::find_if(apps.begin(), apps.end(), [](const auto& app) { return app.app.id == "system"; });
  if (system != apps.end()) {
    done = {SystemRowChange::Kind::updated, static_cast<std::size_t>(system - apps.begin()), 0, system->cpuPercent,
            system->memoryBytes};
    system->cpuPercent += cpuRemainder;
    system->memoryBytes += memoryRemainder;
  } else if (cpuRemainder > 0 || memoryRemainder > 0 || unreadable >= 1) {
    done.kind = SystemRowChange::Kind::appended;
    done.indexBefore = apps.size();
    apps.push_back(core::AppAggregate{.app = core::AppIdentity::system(),
                                      .processCount = unreadable,
                                      .cpuPercent = cpuRemainder,
                                      .memoryBytes = memoryRemainder});
  }

  // Sorted by CPU, busiest first, equal rows in their order. The rows come
  // sorted from `aggregate`, so mostly only the system row is out of place
  // and is moved to where a stable sort would put it, by one rotation.
  const auto key = [&](std::size_t i) { return core::sortKey(apps[i].cpuPercent); };
  const std::size_t moved = done.kind == SystemRowChange::Kind::none ? apps.size() : done.indexBefore;
  bool othersSorted = true;
  for (std::size_t i = 1, previous = 0; i < apps.size() && othersSorted; ++i) {
    if (i == moved) continue;
    if (previous != moved && key(previous) < key(i)) othersSorted = false;
    previous = i;
  }
  if (othersSorted && moved < apps.size()) {
    const double own = key(moved);
    std::size_t target = 0;
    for (std::size_t i = 0; i < apps.size(); ++i)
      if (i != moved && (key(i) > own || (key(i) == own && i < moved))) ++target;
    const auto at = apps.begin();
    if (target < moved)
      std::rotate(at + static_cast<std::ptrdiff_t>(target), at + static_cast<std::ptrdiff_t>(moved),
                  at + static_cast<std::ptrdiff_t>(moved) + 1);
    else if (target > moved)
      std::rotate(at + static_cast<std::ptrdiff_t>(moved), at + static_cast<std::ptrdiff_t>(moved) + 1,
                  at + static_cast<std::ptrdiff_t>(target) + 1);
    done.indexAfter = target;
  } else if (!othersSorted) {
    std::vector<std::size_t> order(apps.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) > key(b); });
    std::vector<core::AppAggregate> sorted;
    sorted.reserve(apps.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i] == moved) done.indexAfter = i;
      sorted.push_back(std::move(apps[order[i]]));
    }
    apps = std::move(sorted);
  }
  if (change) *change = done;
  return apps;
}

bool AppAggregation::isInCPUOrder(const std::vector<core::AppAggregate>& apps) {
  return std::is_sorted(apps.begin(), apps.end(), [](const auto& a, const auto& b) {
    return core::sortKey(a.cpuPercent) > core::sortKey(b.cpuPercent);
  });
}

std::vector<core::AppAggregate> AppAggregation::withoutSystemRemainder(const std::vector<core::AppAggregate>& apps,
                                                                       const SystemRowChange& change) {
  if (change.kind == SystemRowChange::Kind::none) return apps;
  // The other rows, in the order the remainder's sort kept them, are those
  // the remainder was given; the system row goes back where it stood.
  std::vector<core::AppAggregate> out;
  out.reserve(apps.size());
  for (std::size_t i = 0; i < apps.size(); ++i)
    if (i != change.indexAfter) out.push_back(apps[i]);
  if (change.kind == SystemRowChange::Kind::updated && change.indexAfter < apps.size()) {
    core::AppAggregate system = apps[change.indexAfter];
    system.cpuPercent = change.cpuPercent;
    system.memoryBytes = change.memoryBytes;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(std::min(change.indexBefore, out.size())), std::move(system));
  }
  return out;
}

}  // namespace ombrelith::grouping
