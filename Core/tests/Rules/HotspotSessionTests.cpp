/*
 * Checks how a hotspot session turns snapshots of transfer rates into byte counts. Each snapshot
 * adds rate times interval to a system total, a per-app tally and a recent tally. The per-app
 * tally is read as a sorted list, while the recent one is emptied when taken.
 */
#include <gtest/gtest.h>

#include "Core/Records/Snapshot.h"
#include "Core/Rules/HotspotSession.h"

namespace ombrelith::core {
namespace hotspot_session_tests {

using std::chrono::seconds;

AppAggregate aggregate(const std::string& id, const std::string& name, std::optional<double> in,
                       std::optional<double> out) {
  AppAggregate a;
  a.app = AppIdentity{id, name, std::nullopt, id, AppIdentity::Kind::app};
  a.netInBPS = in;
  a.netOutBPS = out;
  return a;
}

Snapshot snapshot(Duration interval, double systemIn, double systemOut, std::vector<AppAggregate> apps) {
  SystemSample s;
  s.network.inBPS = systemIn;
  s.network.outBPS = systemOut;
  // The timestamp is fixed at 0, even for a session starting at 100, so only the interval affects
  // what is counted.
  return Snapshot(dateFromReference(0), interval, s, std::move(apps), {});
}

TEST(HotspotSession, CountsAtMostSixtySecondsOfEachSnapshot) {
  HotspotSession session(dateFromReference(100));
  // Zero and negative intervals add nothing, leaving the session equal to a new one.
  session.add(snapshot(seconds(0), 1000, 500, {aggregate("a", "A", 10, 10)}));
  session.add(snapshot(seconds(-5), 1000, 500, {aggregate("a", "A", 10, 10)}));
  EXPECT_EQ(session, HotspotSession(dateFromReference(100)));

  // The 300 seconds count as 60. The total uses the system rates, (1000 + 500) * 60 = 90,000; the
  // app gets 1000 * 60 = 60,000, with its missing outgoing rate counted as zero.
  session.add(snapshot(seconds(300), 1000, 500, {aggregate("a", "A", 1000, std::nullopt)}));
  EXPECT_EQ(session.totalBytes, 90'000);
  EXPECT_EQ(session.byApp.at("a").bytes, 60'000);

  // Over 2 seconds b adds 2000 * 2 = 4000 bytes. Apps with no rates or zero rates get no entry at
  // all.
  session.add(snapshot(seconds(2), 0, 0,
                       {aggregate("b", "B", std::nullopt, 2000), aggregate("c", "C", std::nullopt, std::nullopt),
                        aggregate("d", "D", 0, 0)}));
  EXPECT_EQ(session.byApp.at("b").bytes, 4000);
  EXPECT_EQ(session.recent.at("b").bytes, 4000);
  EXPECT_FALSE(session.byApp.contains("c"));
  EXPECT_FALSE(session.byApp.contains("d"));
}

TEST(HotspotSession, TopAndTakeRecent) {
  HotspotSession session(dateFromReference(0));
  session.add(
      snapshot(seconds(1), 0, 0,
               {aggregate("z", "Zeta", 100, 0), aggregate("a", "Alpha", 100, 0), aggregate("m", "Mu", 500, 0)}));
  // A renamed app keeps the name it was first seen with.
  session.add(snapshot(seconds(1), 0, 0, {aggregate("z", "Zeta Renamed", 100, 0), aggregate("a", "Alpha", 100, 0)}));

  // Mu has 500 bytes; Alpha and Zeta have 200 each after two snapshots.
  auto top = session.top();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].app.name, "Mu");
  EXPECT_EQ(top[1].app.name, "Alpha");  // equal bytes: by name
  EXPECT_EQ(top[2].app.name, "Zeta");

  // Taking the recent tally clears it, so a second call returns nothing, but the session's own
  // ranking is unchanged.
  const auto recent = session.takeRecent();
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0].app.name, "Mu");
  EXPECT_TRUE(session.takeRecent().empty());
  EXPECT_EQ(session.top(), top);
}

}  // namespace hotspot_session_tests
}  // namespace ombrelith::core
