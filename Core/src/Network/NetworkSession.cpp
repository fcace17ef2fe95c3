/*
 * Turns a log of network changes into sessions, then condenses those into a shorter list. sessions
 * sorts the changes and lets each kept one last until the next begins, newest first. listed relies
 * on that order: it walks from the back to merge in time order, then reverses again.
 */
#include "Core/Network/NetworkSession.h"

#include <algorithm>
#include <cmath>

namespace ombrelith::core {

namespace {

bool sameConnection(NetworkKind kind, const std::optional<std::string>& interface, NetworkKind otherKind,
                    const std::optional<std::string>& otherInterface) {
  return kind == otherKind && interface == otherInterface;
}

}  // namespace

std::vector<NetworkSession> NetworkSession::sessions(std::vector<NetworkChange> changes, Date from, Date /*now*/) {
  // A change with an unreadable (NaN) time cannot be placed; it is left out.
  std::erase_if(changes, [](const NetworkChange& c) { return std::isnan(referenceSeconds(c.at)); });
  std::stable_sort(changes.begin(), changes.end(),
                   [](const NetworkChange& a, const NetworkChange& b) { return a.at < b.at; });

  std::vector<const NetworkChange*> kept;
  for (const auto& c : changes)
    if (kept.empty() || !sameConnection(c.kind, c.interface, kept.back()->kind, kept.back()->interface))
      kept.push_back(&c);

  std::vector<NetworkSession> out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::optional<Date> end;
    if (i + 1 < kept.size()) end = kept[i + 1]->at;
    // With from at 100 and changes to different connections at 50, 80 and 120, the first is
    // dropped, the second runs from 100 to 120 and the third has no end.
    if (end && *end <= from) continue;
    out.push_back(NetworkSession{kept[i]->kind, kept[i]->interface, std::max(from, kept[i]->at), end});
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<NetworkSession> NetworkSession::listed(const std::vector<NetworkSession>& sessions, Date now) {
  std::vector<NetworkSession> out;
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    const NetworkSession& s = *it;
    if (s.kind == NetworkKind::asleep) continue;
    if (s.kind == NetworkKind::offline) {
      // An offline session still running has no end, so it is measured up to now.
      const double seconds = referenceSeconds(s.end.value_or(now)) - referenceSeconds(s.start);
      if (seconds < shortestListedOfflineSeconds) continue;
    }
    if (!out.empty() && sameConnection(out.back().kind, out.back().interface, s.kind, s.interface)) {
      // A skipped sleep or short outage can leave two equal connections side by side. Taking the
      // later end, even an empty one, covers the gap.
      out.back().end = s.end;
      continue;
    }
    out.push_back(s);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace ombrelith::core
