/*
 * Rebuilds sensor sessions from recorded changes and sums them per use, a use being a sensor
 * together with an app. Each change holds the whole set of uses active from its date on, so
 * sessions come from comparing each set with the uses still open. totals then takes such sessions
 * and counts only the part between its two dates.
 */
#include "Core/Privacy/SensorSessions.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Core/Foundation/SortKey.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

namespace {

SensorUse useOf(const SensorSession& s) { return SensorUse{s.sensor, s.app}; }

}  // namespace

std::string SensorSession::id() const {
  std::string out(code(sensor));
  out += ':';
  if (app) out += *app;
  out += ':';
  out += identityDateText(start);
  return out;
}

// An open session is measured up to now, so its length grows with each later call.
double SensorSession::length(Date now) const {
  return referenceSeconds(end.value_or(now)) - referenceSeconds(start);
}

// One total exists per use, so the id needs no date.
std::string SensorTotal::id() const { return SensorUse{sensor, app}.code(); }

std::vector<SensorSession> SensorSessions::sessions(const std::vector<SensorChange>& changes, Date from, Date now) {
  std::vector<const SensorChange*> ordered;
  ordered.reserve(changes.size());
  for (const auto& change : changes) ordered.push_back(&change);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const SensorChange* a, const SensorChange* b) { return sortKey(a->at) < sortKey(b->at); });

  // Open uses with the date each opened; finished and open sessions by use.
  std::map<SensorUse, Date> open;
  std::map<SensorUse, std::vector<SensorSession>> byUse;
  for (const SensorChange* change : ordered) {
    // A use missing from the new set ended at this change. With A at 10:00, A and B at 10:05 and B
    // at 10:10, A runs from 10:00 to 10:10 and B stays open from 10:05.
    for (auto it = open.begin(); it != open.end();) {
      if (change->active.contains(it->first)) {
        ++it;
        continue;
      }
      byUse[it->first].push_back({it->first.sensor, it->first.app, it->second, change->at});
      it = open.erase(it);
    }
    // try_emplace keeps the first date of a use that is already open; overwriting it would cut the
    // session short.
    for (const auto& use : change->active) open.try_emplace(use, change->at);
  }
  for (const auto& [use, opened] : open) byUse[use].push_back({use.sensor, use.app, opened, std::nullopt});

  std::vector<SensorSession> out;
  for (auto& [use, group] : byUse) {
    std::stable_sort(group.begin(), group.end(), [](const SensorSession& a, const SensorSession& b) {
      return sortKey(a.start) < sortKey(b.start);
    });
    std::vector<SensorSession> joined;
    for (auto& next : group) {
      // Short breaks are bridged; a gap of exactly joinGap still separates. The joined session
      // takes the later one's end, which may be open.
      if (!joined.empty() && joined.back().end &&
          referenceSeconds(next.start) - referenceSeconds(*joined.back().end) < joinGap) {
        joined.back().end = next.end;
      } else {
        joined.push_back(std::move(next));
      }
    }
    // Filtered after joining, so a kept session shows its true start even when that lies before
    // from. One that ends exactly at from is dropped.
    for (auto& session : joined)
      if (session.end.value_or(now) > from) out.push_back(std::move(session));
  }

  std::stable_sort(out.begin(), out.end(), [](const SensorSession& a, const SensorSession& b) {
    double sa = sortKey(a.start), sb = sortKey(b.start);
    if (sa != sb) return sa > sb;
    return a.sensor > b.sensor;  // later in declaration order first
  });
  return out;
}

std::vector<SensorTotal> SensorSessions::totals(const std::vector<SensorSession>& sessions, Date from, Date now) {
  std::vector<SensorTotal> totals;
  std::map<SensorUse, std::size_t> indexOf;
  for (const auto& session : sessions) {
    Date partStart = std::max(from, session.start);
    Date end = session.end.value_or(now);
    Date partEnd = std::min(now, end);
    // Skips sessions with no time inside the period. With from at 9:00, a session from 8:00 to
    // 10:00 adds 3600 seconds and counts once in times.
    if (!(partEnd > partStart)) continue;

    auto [it, inserted] = indexOf.try_emplace(useOf(session), totals.size());
    if (inserted) totals.push_back({session.sensor, session.app, 0, 0, end});
    SensorTotal& total = totals[it->second];
    total.seconds += referenceSeconds(partEnd) - referenceSeconds(partStart);
    total.times += 1;
    // Uses the session's whole end, not the clipped one; an open session counts as used until now.
    if (end > total.lastUsed) total.lastUsed = end;
  }

  struct Keyed {
    double seconds;
    std::string app;
    std::size_t index;
  };
  std::vector<Keyed> keys;
  keys.reserve(totals.size());
  for (std::size_t i = 0; i < totals.size(); ++i)
    keys.push_back({sortKey(totals[i].seconds), canonicalText(totals[i].app.value_or("")), i});
  // Longest use first, then by app text, where a use without an app sorts as empty text. Each
  // key's index leads back to its total, so totals must keep its order until the moves below.
  std::stable_sort(keys.begin(), keys.end(), [](const Keyed& a, const Keyed& b) {
    if (a.seconds != b.seconds) return a.seconds > b.seconds;
    return a.app < b.app;  // UTF-8 byte order is code-point order
  });
  std::vector<SensorTotal> out;
  out.reserve(totals.size());
  for (const auto& key : keys) out.push_back(std::move(totals[key.index]));
  return out;
}

}  // namespace ombrelith::core
