/*
 * Checks which apps are singled out as busier while the machine is warm. The temperatures first
 * give a limit above which a bucket counts as warm; each app's use is then split by timestamp into
 * warm and other time, and its share of all use in one is compared with its share in the other.
 * Most tests use 288 buckets, the least history that gives a result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Devices/HeatByApp.h"

namespace ombrelith::core {
namespace heat_by_app_tests {

// Buckets are 300 seconds apart, so 288 of them cover 86,400 seconds, one day.
Date bucket(int i) { return dateFromReference(800'000'000 + 300.0 * i); }

// The id is built from the name, so each name stands for a separate app when used as a map key.
AppIdentity app(const std::string& name) {
  return AppIdentity{"id." + name, name, std::nullopt, name, AppIdentity::Kind::app};
}

// Temperatures per bucket, in order.
std::vector<SeriesPoint> series(const std::vector<double>& values) {
  std::vector<SeriesPoint> out;
  for (std::size_t i = 0; i < values.size(); ++i) out.push_back({bucket(static_cast<int>(i)), values[i], values[i]});
  return out;
}

// 288 buckets: the first 29 at 80 °C (warm), the rest at 40 °C.
std::vector<double> warmTenth() {
  // 29 warm buckets leave 259 cool ones at sorted positions 0 to 258. Position 259, where the
  // limit is taken, is therefore the first 80; with 28 it would be a 40.
  std::vector<double> t(288, 40.0);
  for (int i = 0; i < 29; ++i) t[i] = 80;
  return t;
}

// An app's use: `warm` in every warm bucket, `other` in every other one.
std::vector<SeriesPoint> use(double warm, double other) {
  // Over the day this adds up to 29 × warm and 259 × other.
  std::vector<SeriesPoint> out;
  for (int i = 0; i < 288; ++i) out.push_back({bucket(i), i < 29 ? warm : other, 0});
  return out;
}

TEST(HeatByApp, WarmFrom) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> values;
    double expected;
  };
  std::vector<double> distinct;
  for (int i = 1; i <= 288; ++i) distinct.push_back(100 + i);
  // Zeros, negatives and NaN are left out before the position is chosen, so the last case picks
  // from 55 and 60 alone. The limit does not go below 50, and with no usable value it is infinite,
  // so nothing counts as warm.
  const Case cases[] = {
      {{}, inf},
      {{0, 0, -3, NAN}, inf},
      {{70}, 70},
      {{30}, 50},
      {distinct, 100 + 260},  // position 259: the 260th smallest
      {{55, 60, 0, 0, 0}, 60},
  };
  for (const auto& c : cases) EXPECT_EQ(HeatByApp::warmFrom(c.values), c.expected);
}

TEST(HeatByApp, TooLittleHistory) {
  std::vector<double> t(287, 60.0);
  t.insert(t.end(), 50, 0.0);  // zeros and negatives do not count
  t.push_back(-4);
  EXPECT_EQ(HeatByApp::rank(series(t), {}), std::nullopt);
  // The 288th usable value, after 287 at 60, tips it over.
  t.push_back(61);
  EXPECT_TRUE(HeatByApp::rank(series(t), {}));
}

TEST(HeatByApp, AMacThatStaysCool) {
  const auto result = HeatByApp::rank(series(std::vector<double>(288, 40.0)), {{app("A"), use(50, 50)}});
  ASSERT_TRUE(result);
  // The limit stays at its floor of 50 while the warmest bucket is 40, so no bucket is warm and
  // even a busy app is not listed.
  EXPECT_EQ(*result, (HeatByApp::Result{{}, 50, 40}));
  EXPECT_TRUE(result->staysCool());
}

TEST(HeatByApp, RanksAppsClearlyBusierWhenWarm) {
  // Warm total 100 and other total 100 in every case below, with "Rest" taking up the slack.
  struct Case {
    const char* what;
    double warm, other;
    bool listed;
  };
  const Case cases[] = {
      {"0.10 against 0.09 is dropped", 10, 9, false},
      {"0.10 against 0.07 stays", 10, 7, true},
      {"4 % warm share is dropped even when never busy otherwise", 4, 0, false},
      {"6 % against 3 % stays", 6, 3, true},
  };
  for (const auto& c : cases) {
    // Spreads each total evenly over its buckets: 10 × 1/29 in 29 buckets adds up to 10 of 100, a
    // share of 0.10.
    const double per = 1.0 / 29;
    const double perOther = 1.0 / 259;
    const auto result =
        HeatByApp::rank(series(warmTenth()), {{app("Subject"), use(c.warm * per, c.other * perOther)},
                                              {app("Rest"), use((100 - c.warm) * per, (100 - c.other) * perOther)}});
    ASSERT_TRUE(result) << c.what;
    const bool listed =
        std::any_of(result->apps.begin(), result->apps.end(), [](const AppHeat& h) { return h.app.name == "Subject"; });
    EXPECT_EQ(listed, c.listed) << c.what;
  }
}

TEST(HeatByApp, KeepsTheTopFiveInShareThenNameOrder) {
  std::unordered_map<AppIdentity, std::vector<SeriesPoint>> apps;
  // Warm use 30, 20, 20, 12, 10, 5, 3 (in 100); no use otherwise except "Idle".
  const std::pair<const char*, double> warm[] = {{"Top", 30}, {"Zed", 20}, {"Ann", 20}, {"Mid", 12},
                                                 {"Low", 10}, {"Six", 5},  {"Few", 3}};
  for (const auto& [name, w] : warm) apps[app(name)] = use(w / 29, 0);
  // Is busy only in other time, so it must not be listed, and it gives that time a total for the
  // other apps to have a share of 0 in.
  apps[app("Idle")] = use(0, 1);
  const auto result = HeatByApp::rank(series(warmTenth()), apps);
  ASSERT_TRUE(result);
  std::vector<std::string> names;
  for (const auto& h : result->apps) names.push_back(h.app.name);
  // Ann and Zed tie at 20 and go by name. The map has no order of its own, so this one comes from
  // the ranking; Six and Few fall to the limit of five.
  EXPECT_EQ(names, (std::vector<std::string>{"Top", "Ann", "Zed", "Mid", "Low"}));
  EXPECT_NEAR(result->apps[0].warmShare, 0.30, 1e-12);
  EXPECT_EQ(result->apps[0].usualShare, 0);
  EXPECT_EQ(result->warmFrom, 80);
  EXPECT_EQ(result->warmest, 80);
  EXPECT_FALSE(result->staysCool());
}

TEST(HeatByApp, PointsBetweenBucketsCountAsOtherTime) {
  std::vector<SeriesPoint> offGrid;
  // One minute past each warm bucket, so no timestamp equals that of a temperature.
  for (int i = 0; i < 29; ++i) offGrid.push_back({dateFromReference(referenceSeconds(bucket(i)) + 60), 50, 50});
  const auto result = HeatByApp::rank(series(warmTenth()), {{app("Shifted"), offGrid}});
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->apps.empty());  // no use at warm times at all
  EXPECT_EQ(result->warmFrom, 80);
}

}  // namespace heat_by_app_tests
}  // namespace ombrelith::core
