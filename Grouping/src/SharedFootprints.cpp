#include "Grouping/SharedFootprints.h"

#include <algorithm>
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

bool takesPart(const core::ProcessReading& reading) { return reading.isComplete && reading.footprintBytes > 0; }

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

}  // namespace

std::size_t SharedFootprints::KeyHash::operator()(const Key& key) const {
  return core::hashFields(key.pid, key.start.time_since_epoch().count());
}

void SharedFootprints::forkGroups(std::span<const core::ProcessReading> readings,
                                  std::span<const core::AppIdentity* const> apps, std::vector<std::size_t>& groups) {
  const std::size_t count = readings.size();
  groups.assign(count, none);
  if (count < 2) return;

  // The readings by pid: a pass in pid order, as nearly every one is, is
  // searched as it stands.
  std::vector<std::size_t> byPID(count);
  for (std::size_t i = 0; i < count; ++i) byPID[i] = i;
  const auto pidOf = [&](std::size_t i) { return readings[i].pid; };
  if (!std::ranges::is_sorted(byPID, {}, pidOf)) std::ranges::stable_sort(byPID, {}, pidOf);

  // Each reading's parent within its fork group, `none` when it has none.
  std::vector<std::size_t> parent(count, none);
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
  forkGroups(readings, apps, groups_);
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
      entry.regrouped = false;
    }
  }

  for (std::size_t i = 0; i < readings.size(); ++i) {
    const Entry* entry = members_[i];
    if (!entry || !entry->figure) continue;
    readings[i].footprintBytes = estimate(*entry->figure, entry->footprintAtRead, readings[i].footprintBytes);
  }
}

}  // namespace ombrelith::grouping
