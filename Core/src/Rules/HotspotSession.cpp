/*
 * Adds up the data a session moves, from snapshots that carry rates and the interval they cover.
 * Each usable snapshot adds to a total taken from the system's own network rates and to two
 * per-app maps, one that keeps growing and one emptied whenever it is read. The apps' sums need
 * not match the total.
 */
#include "Core/Rules/HotspotSession.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/SortKey.h"
#include "Core/Foundation/TextCompare.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::core {

namespace {

// However long a snapshot's interval, it counts for at most this long: after
// a sleep or a stall its rates say nothing about the time in between.
constexpr double longestInterval = 60;

std::vector<HotspotSession::Usage> values(const std::map<std::string, HotspotSession::Usage>& map) {
  std::vector<HotspotSession::Usage> out;
  out.reserve(map.size());
  for (const auto& [id, usage] : map) out.push_back(usage);
  return out;
}

void addTo(std::map<std::string, HotspotSession::Usage>& map, const AppIdentity& app, double bytes) {
  // Keeps the identity first seen for an ID; later calls only add bytes.
  auto [it, inserted] = map.try_emplace(app.id, HotspotSession::Usage{app, 0});
  it->second.bytes += bytes;
}

}  // namespace

void HotspotSession::add(const Snapshot& snapshot) {
  // A 300-second interval at 1,000 bytes a second adds 60,000 bytes, not 300,000.
  const double seconds = std::min(toSeconds(snapshot.interval), longestInterval);
  // Written as a negation so that not-a-number is turned away too.
  if (!(seconds > 0)) return;
  totalBytes += seconds * (snapshot.system.network.inBPS + snapshot.system.network.outBPS);
  for (const auto& aggregate : snapshot.apps) {
    const double rate = aggregate.netInBPS.value_or(0) + aggregate.netOutBPS.value_or(0);
    if (!(rate > 0)) continue;
    addTo(byApp, aggregate.app, seconds * rate);
    addTo(recent, aggregate.app, seconds * rate);
  }
}

std::vector<HotspotSession::Usage> HotspotSession::top() const {
  auto list = values(byApp);
  std::sort(list.begin(), list.end(), [](const Usage& a, const Usage& b) {
    if (sortKey(a.bytes) != sortKey(b.bytes)) return sortKey(a.bytes) > sortKey(b.bytes);
    if (int order = canonicalCompare(a.app.name, b.app.name); order != 0) return order < 0;
    return a.app.id < b.app.id;
  });
  return list;
}

// Each call hands over what was added since the last one; `byApp` and the total stay. Ties keep
// the map's order, by app ID.
std::vector<HotspotSession::Usage> HotspotSession::takeRecent() {
  auto list = values(recent);
  recent.clear();
  std::stable_sort(list.begin(), list.end(),
                   [](const Usage& a, const Usage& b) { return sortKey(a.bytes) > sortKey(b.bytes); });
  return list;
}

}  // namespace ombrelith::core
