/*
 * Checks how a log of network changes becomes a list of sessions, in two steps. First sessions
 * turns each real change into a span that ends where the next begins, cut to a window and ordered
 * newest first. Then listed hides sleeps and short offline spells and joins the same connection
 * across them. Results are compared whole, so start, end and openness all count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Network/NetworkSession.h"

namespace ombrelith::core {
namespace network_session_tests {

using K = NetworkKind;
using Text = std::optional<std::string>;

// Seconds after 00:00 of an arbitrary day.
Date at(int hour, int minute = 0, int second = 0) {
  // The times are whole seconds, which a double holds exactly at this size, so sessions can be
  // compared for equality. at(9, 30) is 800034200.
  return dateFromReference(800000000.0 + hour * 3600 + minute * 60 + second);
}

NetworkChange change(Date when, K kind, Text interface = std::nullopt) { return {when, kind, std::move(interface)}; }
// An end of nullopt marks a session that is still open.
NetworkSession session(K kind, Text interface, Date start, std::optional<Date> end) {
  return {kind, std::move(interface), start, end};
}

TEST(NetworkSession, SessionsFromChanges) {
  struct Case {
    const char* what;
    std::vector<NetworkChange> changes;
    Date from;
    std::vector<NetworkSession> expected;
  };
  // In the repeats case the 09:30 change says nothing new and starts no session, so Wi-Fi runs
  // from 09:00 to the drop at 10:00. A missing interface name counts as different from en1. Two
  // changes at 09:00 leave the earlier one with zero length, and it is kept, whereas a session
  // that ends right at the window's start is not.
  const Case cases[] = {
      {"no changes", {}, at(8), {}},
      {"one change before the window", {change(at(6), K::wifi, "en0")}, at(8),
       {session(K::wifi, "en0", at(8), std::nullopt)}},
      {"repeats dropped, short drop-out kept",
       {change(at(9), K::wifi, "en0"), change(at(9, 30), K::wifi, "en0"), change(at(10), K::offline),
        change(at(10, 0, 30), K::wifi, "en0")},
       at(8),
       {session(K::wifi, "en0", at(10, 0, 30), std::nullopt), session(K::offline, std::nullopt, at(10), at(10, 0, 30)),
        session(K::wifi, "en0", at(9), at(10))}},
      {"a change ending at the window's start yields nothing",
       {change(at(7), K::ethernet, "en7"), change(at(9), K::wifi, "en0")}, at(9),
       {session(K::wifi, "en0", at(9), std::nullopt)}},
      {"the first session is cut at the window's start",
       {change(at(8), K::ethernet, "en7"), change(at(9, 30), K::wifi, "en0")}, at(9),
       {session(K::wifi, "en0", at(9, 30), std::nullopt), session(K::ethernet, "en7", at(9), at(9, 30))}},
      {"another interface is another session",
       {change(at(9), K::wifi, "en0"), change(at(10), K::wifi, "en1"), change(at(11), K::wifi)}, at(8),
       {session(K::wifi, std::nullopt, at(11), std::nullopt), session(K::wifi, "en1", at(10), at(11)),
        session(K::wifi, "en0", at(9), at(10))}},
      {"same time: input order decides",
       {change(at(9), K::wifi, "en0"), change(at(9), K::ethernet, "en7")}, at(8),
       {session(K::ethernet, "en7", at(9), std::nullopt), session(K::wifi, "en0", at(9), at(9))}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NetworkSession::sessions(c.changes, c.from, at(12)), c.expected) << c.what;
}

TEST(NetworkSession, InputOrderDoesNotMatterWhenTimesDiffer) {
  std::vector<NetworkChange> changes{change(at(9), K::wifi, "en0"), change(at(10), K::offline),
                                     change(at(11), K::ethernet, "en7"), change(at(12), K::asleep),
                                     change(at(13), K::ethernet, "en7")};
  const auto expected = NetworkSession::sessions(changes, at(8), at(14));
  // Newest first here, and the rotation below gives 11, 10, 9, 13, 12, which is neither rising nor
  // falling, so the function has to sort for itself.
  std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.at > b.at; });
  EXPECT_EQ(NetworkSession::sessions(changes, at(8), at(14)), expected);
  std::rotate(changes.begin(), changes.begin() + 2, changes.end());
  EXPECT_EQ(NetworkSession::sessions(changes, at(8), at(14)), expected);
  // An unreadable time cannot be placed and is left out.
  changes.push_back(change(dateFromReference(std::numeric_limits<double>::quiet_NaN()), K::vpn, "utun0"));
  // NaN compares false with every time, so keeping it would leave the sort without a consistent
  // order.
  EXPECT_EQ(NetworkSession::sessions(changes, at(8), at(14)), expected);
}

TEST(NetworkSession, ListingHidesSleepsAndShortDropOuts) {
  // The same now goes to both steps, because listed needs it to measure a session that is still
  // open.
  auto listed = [](std::vector<NetworkChange> changes, Date now) {
    return NetworkSession::listed(NetworkSession::sessions(std::move(changes), at(8), now), now);
  };
  // Less than a minute offline on the same interface: one session.
  EXPECT_EQ(listed({change(at(9), K::wifi, "en0"), change(at(9, 30), K::wifi, "en0"), change(at(10), K::offline),
                    change(at(10, 0, 30), K::wifi, "en0")},
                   at(12)),
            (std::vector<NetworkSession>{session(K::wifi, "en0", at(9), std::nullopt)}));
  // Exactly a minute offline stays.
  EXPECT_EQ(listed({change(at(9), K::wifi, "en0"), change(at(10), K::offline), change(at(10, 1), K::wifi, "en0")},
                   at(12))
                .size(),
            3u);
  // A sleep of any length is hidden and the same connection joined across it.
  EXPECT_EQ(listed({change(at(9), K::wifi, "en0"), change(at(10), K::asleep), change(at(11), K::wifi, "en0"),
                    change(at(11, 30), K::ethernet, "en7")},
                   at(12)),
            (std::vector<NetworkSession>{session(K::ethernet, "en7", at(11, 30), std::nullopt),
                                         session(K::wifi, "en0", at(9), at(11, 30))}));
  // Different interfaces are never joined.
  EXPECT_EQ(listed({change(at(9), K::wifi, "en0"), change(at(10), K::asleep), change(at(11), K::wifi, "en1")}, at(12))
                .size(),
            2u);
  // An open offline session counts up to now.
  const std::vector<NetworkChange> dropped{change(at(9), K::wifi, "en0"), change(at(10), K::offline)};
  // At 10:00:30 the offline spell has lasted 30 seconds and is hidden, yet the Wi-Fi session
  // before it keeps its end at 10:00 and is not reopened. A minute later the spell is 90 seconds
  // long and appears.
  EXPECT_EQ(listed(dropped, at(10, 0, 30)),
            (std::vector<NetworkSession>{session(K::wifi, "en0", at(9), at(10))}));
  EXPECT_EQ(listed(dropped, at(10, 1, 30)),
            (std::vector<NetworkSession>{session(K::offline, std::nullopt, at(10), std::nullopt),
                                         session(K::wifi, "en0", at(9), at(10))}));
  // Joining keeps the newest part's openness.
  EXPECT_EQ(listed({change(at(9), K::wifi, "en0"), change(at(10), K::asleep)}, at(12)),
            (std::vector<NetworkSession>{session(K::wifi, "en0", at(9), at(10))}));
}

TEST(NetworkSession, IdentityIsTheStart) {
  // The id is the start alone, so it stays the same when an open session closes, while equality
  // still tells the two apart.
  const auto s = session(K::wifi, "en0", at(9), std::nullopt);
  EXPECT_EQ(s.id(), at(9));
  EXPECT_NE(s, session(K::wifi, "en0", at(9), at(10)));
}

}  // namespace network_session_tests
}  // namespace ombrelith::core
