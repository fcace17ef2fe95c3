#include "Grouping/SharedFootprints.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "Core/Foundation/Hashing.h"

namespace ombrelith::grouping {

namespace {

constexpr std::string_view otherPrefix = "other:";

// The app a reading is counted under, as the aggregation names it: an
// "other:" identity and a reading without one compare by the process name.
std::pair<bool, std::string_view> appOf(const core::ProcessReading& reading, const core::AppIdentity* app) {
  if (!app) return {false, reading.name};
  std::string_view id = app->id;
  if (id.starts_with(otherPrefix)) return {false, id.substr(otherPrefix.size())};
  return {true, id};
}

// A child that did not execute another program runs its parent's.
bool sameProgram(const core::ProcessReading& a, const core::ProcessReading& b) {
  if (a.executablePath && b.executablePath) return *a.executablePath == *b.executablePath;
  return a.name == b.name;
}

// Another user's process read without privilege takes part with the memory
// anyone may read of it; its own figure is closed to us (see apply).
bool takesPart(const core::ProcessReading& reading) { return reading.footprintBytes > 0; }

// The kept figure moved by the footprint's change since it was read, within
// what the footprint itself holds.
std::uint64_t estimate(std::uint64_t figure, std::uint64_t footprintAtRead, std::uint64_t footprint) {
  std::uint64_t moved = 0;
  if (footprint >= footprintAtRead)
    moved = figure + (footprint - footprintAtRead);
  else
    moved = figure > footprintAtRead - footprint ? figure - (footprintAtRead - footprint) : 0;
  return std::min(moved, footprint);
}

// What of a read figure is the process's own: the figure is its own pages
// and a share of the rest, taken as shared by the `sharers` of its group
// when it was read. Unknown for a process read alone (nothing tells what of
// it its later forks share).
std::optional<std::uint64_t> ownOf(std::uint64_t figure, std::uint64_t footprint, std::size_t sharers) {
  if (sharers < 2 || figure > footprint) return std::nullopt;
  const double k = static_cast<double>(sharers);
  const double own = (k * static_cast<double>(figure) - static_cast<double>(footprint)) / (k - 1);
  return static_cast<std::uint64_t>(std::clamp(own, 0.0, static_cast<double>(footprint)));
}

// The proportional figure of a process whose own is not known (not read
// yet, unreadable, or read before its group last changed, when every
// sharer's share moved): its own pages and one share of the rest, taken as
// shared by the whole group. Its own pages are what its group's read members
// typically hold of their own (`typicalOwn`, their median), and at least what
// its footprint holds beyond the largest footprint of its parent and
// children in the group: a forked process shares what it inherited, which
// its parent still holds, and what its children inherited from it. Summed
// over a group that is its shared pages once and each process's own, which
// is what the kernel's figures sum to: a large group that is still being
// read shows neither its shared pages once per process nor much less.
std::uint64_t sharedEstimate(std::uint64_t footprint, std::uint64_t largestNeighbour, std::size_t groupSize,
                             std::optional<std::uint64_t> typicalOwn) {
  std::uint64_t own = footprint > largestNeighbour ? footprint - largestNeighbour : 0;
  if (typicalOwn) own = std::max(own, std::min(*typicalOwn, footprint));
  return own + (footprint - own) / std::max<std::size_t>(groupSize, 1);
}

}  // namespace

std::size_t SharedFootprints::KeyHash::operator()(const Key& key) const {
  return core::hashFields(key.pid, key.start.time_since_epoch().count());
}

void SharedFootprints::forkGroups(std::span<const core::ProcessReading> readings,
                                  std::span<const core::AppIdentity* const> apps, std::vector<std::size_t>& groups) {
  std::vector<std::size_t> parents;
  forkTree(readings, apps, groups, parents);
}

void SharedFootprints::forkTree(std::span<const core::ProcessReading> readings,
                                std::span<const core::AppIdentity* const> apps, std::vector<std::size_t>& groups,
                                std::vector<std::size_t>& parent) {
  const std::size_t count = readings.size();
  groups.assign(count, none);
  parent.assign(count, none);
  if (count < 2) return;

  // The readings by pid: a pass in pid order, as nearly every one is, is
  // searched as it stands.
  std::vector<std::size_t> byPID(count);
  for (std::size_t i = 0; i < count; ++i) byPID[i] = i;
  const auto pidOf = [&](std::size_t i) { return readings[i].pid; };
  if (!std::ranges::is_sorted(byPID, {}, pidOf)) std::ranges::stable_sort(byPID, {}, pidOf);

  // Each reading's parent within its fork group, `none` when it has none.
  std::vector<bool> isParent(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& reading = readings[i];
    if (!takesPart(reading) || reading.parentPID == reading.pid) continue;
    auto found = std::ranges::lower_bound(byPID, reading.parentPID, {}, pidOf);
    if (found == byPID.end() || readings[*found].pid != reading.parentPID) continue;
    const std::size_t j = *found;
    if (!takesPart(readings[j]) || appOf(readings[j], apps[j]) != appOf(reading, apps[i]) ||
        !sameProgram(readings[j], reading))
      continue;
    parent[i] = j;
    isParent[j] = true;
  }

  // The top-most process of each group, found once per chain: a chain's
  // readings are given their group's top as it is found. A pid met twice (a
  // chain that loops, as readings of a moment cannot, but a table read while
  // it changes might) ends the walk.
  std::vector<std::size_t> chain;
  for (std::size_t i = 0; i < count; ++i) {
    if (groups[i] != none || (parent[i] == none && !isParent[i])) continue;
    chain.clear();
    std::size_t top = i;
    while (parent[top] != none && groups[top] == none && chain.size() <= count) {
      chain.push_back(top);
      top = parent[top];
    }
    const std::size_t group = groups[top] != none ? groups[top] : top;
    groups[top] = group;
    for (std::size_t member : chain) groups[member] = group;
  }
}

void SharedFootprints::apply(std::span<core::ProcessReading> readings, std::span<const core::AppIdentity* const> apps,
                             core::ProcessSource& source, Instant at) {
  forkTree(readings, apps, groups_, parents_);
  ++pass_;
  changed_.clear();
  members_.assign(readings.size(), nullptr);

  // Who is in a group now, and which groups gained, lost or moved a process.
  const auto keyOf = [&](std::size_t i) { return Key{readings[i].pid, readings[i].startTime}; };
  for (std::size_t i = 0; i < readings.size(); ++i) {
    if (groups_[i] == none) continue;
    const Key group = keyOf(groups_[i]);
    auto [entry, added] = entries_.try_emplace(keyOf(i));
    if (added) {
      changed_.insert(group);
    } else if (entry->second.group != group) {
      changed_.insert(entry->second.group);
      changed_.insert(group);
    }
    entry->second.group = group;
    entry->second.seenPass = pass_;
    members_[i] = &entry->second;
  }
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    if (entry->second.seenPass == pass_) {
      ++entry;
      continue;
    }
    changed_.insert(entry->second.group);
    entry = entries_.erase(entry);
  }

  groupSizes_.assign(readings.size(), 0);
  for (std::size_t i = 0; i < readings.size(); ++i)
    if (groups_[i] != none) ++groupSizes_[groups_[i]];

  if (lastApplied_) {
    const double seconds = std::chrono::duration<double>(at - *lastApplied_).count();
    allowance_ =
        std::min(allowance_ + std::max(seconds, 0.0) * static_cast<double>(readRate), static_cast<double>(readBurst));
  }
  lastApplied_ = at;

  active_.clear();
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Entry* entry = members_[i];
    if (entry && entry->readAt &&
        (readings[i].cpuTime != entry->cpuAtRead || readings[i].footprintBytes != entry->footprintAtRead))
      active_.insert(entry->group);
  }

  // The figures due, in the order they are paid for: never read, then
  // regrouped, then the longest unread.
  due_.clear();
  for (std::size_t i = 0; i < readings.size(); ++i) {
    Entry* entry = members_[i];
    if (!entry) continue;
    if (changed_.contains(entry->group)) entry->regrouped = true;
    // The kernel would refuse the figure of a process whose counters it
    // refused: it is estimated, without paying for a read.
    if (!readings[i].isComplete) continue;
    bool due = !entry->readAt || entry->regrouped;
    if (!due) {
      const auto age = at - *entry->readAt;
      // Spread over the last half of the longest age by pid.
      const auto oldest = longestAge - longestAge / 2 * (static_cast<std::uint32_t>(readings[i].pid) % 8) / 8;
      due = (age >= oldest && active_.contains(entry->group)) || age >= idleAge ||
            (readings[i].footprintBytes != entry->footprintAtRead && age >= changedWait);
    }
    if (due) due_.push_back(i);
  }
  const auto rank = [&](std::size_t i) {
    const Entry& entry = *members_[i];
    const int order = !entry.readAt ? 0 : entry.regrouped ? 1 : 2;
    return std::tuple(order, entry.readAt.value_or(Instant::min()), readings[i].footprintBytes);
  };
  std::ranges::sort(due_, {}, rank);
  asked_.clear();
  for (std::size_t i : due_) {
    if (allowance_ <= 0) break;
    allowance_ -= static_cast<double>(readings[i].footprintBytes) + static_cast<double>(readOverhead);
    asked_.push_back(readings[i].pid);
  }
  if (!asked_.empty()) {
    source.proportionalFootprints(asked_, answers_);
    for (std::size_t k = 0; k < asked_.size(); ++k) {
      Entry& entry = *members_[due_[k]];
      entry.figure = k < answers_.size() ? answers_[k] : std::nullopt;
      entry.footprintAtRead = readings[due_[k]].footprintBytes;
      entry.cpuAtRead = readings[due_[k]].cpuTime;
      entry.readAt = at;
      entry.sharersAtRead = groupSizes_[groups_[due_[k]]];
      entry.regrouped = false;
    }
  }

  // A figure read since the group last changed holds; every other member's
  // is estimated from the footprints as read and what the group's read
  // figures tell of its members' own pages (see sharedEstimate).
  footprints_.resize(readings.size());
  largestNeighbour_.assign(readings.size(), 0);
  owns_.clear();
  for (std::size_t i = 0; i < readings.size(); ++i) {
    footprints_[i] = readings[i].footprintBytes;
    if (groups_[i] == none) continue;
    if (const std::size_t up = parents_[i]; up != none) {
      largestNeighbour_[i] = std::max(largestNeighbour_[i], readings[up].footprintBytes);
      largestNeighbour_[up] = std::max(largestNeighbour_[up], readings[i].footprintBytes);
    }
    if (const Entry* entry = members_[i]; entry && entry->figure)
      if (auto own = ownOf(*entry->figure, entry->footprintAtRead, entry->sharersAtRead))
        owns_.emplace_back(groups_[i], *own);
  }
  std::ranges::sort(owns_);
  const auto typicalOwn = [&](std::size_t group) -> std::optional<std::uint64_t> {
    auto [from, to] = std::ranges::equal_range(owns_, group, {}, &std::pair<std::size_t, std::uint64_t>::first);
    if (from == to) return std::nullopt;
    return (from + (to - from) / 2)->second;
  };
  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Entry* entry = members_[i];
    if (!entry) continue;
    const std::size_t group = groups_[i];
    if (entry->figure && !entry->regrouped)
      readings[i].footprintBytes = estimate(*entry->figure, entry->footprintAtRead, footprints_[i]);
    else
      readings[i].footprintBytes =
          sharedEstimate(footprints_[i], largestNeighbour_[i], groupSizes_[group], typicalOwn(group));
  }
}

}  // namespace ombrelith::grouping
