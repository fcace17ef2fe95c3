#include "Core/Developer/BuildTracker.h"
#include "Core/Foundation/Saturating.h"
#include "NameSieve.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace ombrelith::core {

namespace {

struct FamilyRow {
  std::string_view family;
  std::vector<std::string_view> names;
};

const std::array<FamilyRow, 6>& familyRows() {
  static const std::array<FamilyRow, 6> rows{{
      {"C and C++", {"clang", "clang++", "cc", "c++", "gcc", "g++", "cc1", "cc1plus", "ld", "ld64"}},
      {"Rust", {"rustc"}},
      {"Go", {"compile"}},
      {"Java and Kotlin", {"javac", "kotlinc"}},
      {"Zig", {"zig"}},
      {"Swift", {"swift-frontend", "swiftc", "swift-driver", "swift-build", "xcodebuild", "actool", "ibtool"}},
  }};
  return rows;
}

Date plus(Date date, double seconds) { return date + ReferenceClock::duration(seconds); }
double secondsBetween(Date from, Date to) { return referenceSeconds(to) - referenceSeconds(from); }

// How long one sighting stands for on either side: half the interval, at
// most 10 seconds. An interval that is no positive number stands for none.
double halfInterval(double interval) {
  if (!(interval > 0)) return 0;
  return interval > 2 * BuildTracker::longestTail ? BuildTracker::longestTail : interval / 2;
}

// A figure that is not finite (a broken reading) adds no CPU.
double cpuOf(const CompilerProcess& p) { return std::isfinite(p.cpuPercent) ? p.cpuPercent : 0; }

void sortByStart(std::vector<BuildRun>& runs) {
  std::stable_sort(runs.begin(), runs.end(), [](const BuildRun& a, const BuildRun& b) { return a.start < b.start; });
}

}  // namespace

std::optional<std::string_view> BuildTracker::family(std::string_view processName) {
  // Asked of every process at every snapshot: nearly every name is told
  // apart by the sieve alone.
  static const NameSieve sieve = [] {
    std::vector<std::string_view> names;
    for (const auto& row : familyRows()) names.insert(names.end(), row.names.begin(), row.names.end());
    return NameSieve(names);
  }();
  if (!sieve.mayHold(processName)) return std::nullopt;
  for (const auto& row : familyRows())
    if (std::find(row.names.begin(), row.names.end(), processName) != row.names.end()) return row.family;
  return std::nullopt;
}

std::optional<BuildRun> BuildTracker::finish(const std::string& key, const Open& build) {
  const Date end = plus(build.lastSeen, build.tail);
  if (build.snapshots < 2) return std::nullopt;
  if (!(secondsBetween(build.start, end) >= minimumDuration)) return std::nullopt;

  std::string tool = "C and C++";
  double weight = -std::numeric_limits<double>::infinity();
  for (const auto& [family, time] : build.familyTime)  // in text order, so a tie keeps the first
    if (time > weight) {
      tool = family;
      weight = time;
    }
  return BuildRun{BuildRun::Kind::build,
                  build.start,
                  end,
                  key,
                  std::move(tool),
                  build.cpuTotal / static_cast<double>(build.snapshots),
                  build.peakMemory,
                  std::nullopt,
                  false};
}

std::vector<BuildRun> BuildTracker::observe(const std::vector<CompilerProcess>& processes, Date now, double interval) {
  if (!std::isfinite(referenceSeconds(now))) return {};

  // Processes without a project belong to the one project seen now, or else
  // to the one build open before this snapshot.
  std::set<std::string_view> projects;
  for (const auto& p : processes)
    if (p.project) projects.insert(*p.project);
  std::optional<std::string> fallback;
  if (projects.size() == 1)
    fallback = std::string(*projects.begin());
  else if (projects.empty() && open_.size() == 1)
    fallback = open_.begin()->first;

  std::vector<BuildRun> runs;
  for (auto it = open_.begin(); it != open_.end();) {
    const double since = secondsBetween(it->second.lastSeen, now);
    if (since > gap || since < 0) {
      if (auto run = finish(it->first, it->second)) runs.push_back(std::move(*run));
      it = open_.erase(it);
    } else {
      ++it;
    }
  }

  std::map<std::string, std::vector<const CompilerProcess*>> groups;
  for (const auto& p : processes) groups[p.project ? *p.project : fallback.value_or("")].push_back(&p);

  const double half = halfInterval(interval);
  for (const auto& [key, members] : groups) {
    auto [it, begun] = open_.try_emplace(key);
    Open& build = it->second;
    if (begun) build.start = plus(now, -half);
    build.lastSeen = now;
    build.tail = half;
    ++build.snapshots;
    double cpu = 0;
    std::uint64_t memory = 0;
    for (const CompilerProcess* p : members) {
      cpu += cpuOf(*p);
      memory = saturatingAdd(memory, p->memory);
      // An idle compiler still shows which tool is at work.
      if (auto name = family(p->name)) build.familyTime[std::string(*name)] += std::max(cpuOf(*p), 0.01);
    }
    build.cpuTotal += cpu;
    build.peakMemory = std::max(build.peakMemory, memory);
  }

  std::erase_if(open_, [&](const auto& entry) { return secondsBetween(entry.second.start, now) > maximumDuration; });

  sortByStart(runs);
  return runs;
}

std::vector<BuildRun> BuildTracker::finishAll() {
  std::vector<BuildRun> runs;
  for (const auto& [key, build] : open_)
    if (auto run = finish(key, build)) runs.push_back(std::move(*run));
  open_.clear();
  sortByStart(runs);
  return runs;
}

}  // namespace ombrelith::core
