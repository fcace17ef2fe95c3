#include "Core/Developer/Project.h"

#include <algorithm>
#include <cstdint>
#include <map>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

DevRuntime Project::runtime() const {
  if (servers.empty()) return DevRuntime::other;
  std::map<DevRuntime, int> counts;
  for (const auto& s : servers) ++counts[s.runtime];
  // Only a strictly larger count replaces the candidate, so on a tie the
  // runtime whose first server comes first wins.
  DevRuntime candidate = servers.front().runtime;
  for (const auto& s : servers)
    if (counts[s.runtime] > counts[candidate]) candidate = s.runtime;
  return candidate;
}

std::vector<std::uint16_t> Project::ports() const {
  std::vector<std::uint16_t> out;
  for (const auto& s : servers) out.insert(out.end(), s.ports.begin(), s.ports.end());
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::uint64_t Project::memoryBytes() const {
  // Saturates rather than wrapping, so a bogus reading cannot make a busy
  // project look small.
  std::uint64_t total = 0;
  for (const auto& s : servers) total = s.memoryBytes > UINT64_MAX - total ? UINT64_MAX : total + s.memoryBytes;
  return total;
}

Date Project::startedAt() const {
  // The platform's distant past (the start of year 1), so a project without
  // servers sorts before every other by start.
  Date earliest = dateFromReference(-63'114'076'800.0);
  if (servers.empty()) return earliest;
  earliest = servers.front().startedAt;
  for (const auto& s : servers) earliest = std::min(earliest, s.startedAt);
  return earliest;
}

ProjectActivity Project::activity() const {
  std::optional<std::int64_t> idleMinutes;
  for (const auto& s : servers) {
    if (std::holds_alternative<ProjectActivity::Working>(s.activity.value)) return ProjectActivity::working();
    if (const auto* idle = std::get_if<ProjectActivity::Idle>(&s.activity.value))
      idleMinutes = std::min(idleMinutes.value_or(idle->minutes), idle->minutes);
  }
  if (idleMinutes) return ProjectActivity::idle(*idleMinutes);
  if (!servers.empty()) return ProjectActivity::barelyUsed();
  return ProjectActivity::working();
}

OMBRELITH_JSON_FIELDS(Project);

}  // namespace ombrelith::core
