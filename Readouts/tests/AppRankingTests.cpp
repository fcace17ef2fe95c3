/*
 * Checks how apps are read, formatted and ordered by one chosen figure. The helpers build
 * aggregates with few fields set and reduce a ranking to its names, so expectations compare plain
 * lists. value gives the number behind a ranking and formatted its text, while rank filters,
 * orders and cuts a list. The ordering tests begin with clear differences and go on to equal and
 * absent figures, where name and then id decide.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Formatters.h"
#include "Readouts/AppRanking.h"

namespace ombrelith::readouts {
namespace app_ranking_tests {

using core::AppAggregate;
using core::AppIdentity;

// Fills in the identity alone; a test then sets the figures it ranks by, and an optional figure
// left alone stays absent.
AppAggregate rankedApp(std::string id, std::string name, AppIdentity::Kind kind = AppIdentity::Kind::app) {
  AppAggregate a;
  a.app = AppIdentity{std::move(id), std::move(name), std::nullopt, "app", kind};
  return a;
}

std::vector<std::string> rankedNames(const std::vector<AppAggregate>& apps) {
  std::vector<std::string> names;
  for (const auto& a : apps) names.push_back(a.app.name);
  return names;
}

TEST(AppRanking, ReadsAndFormatsEachFigure) {
  auto app = rankedApp("org.mozilla.firefox", "Firefox");
  app.cpuPercent = 12.4;
  app.memoryBytes = 1610612736;  // 1.5 GiB
  app.energyMW = 2500;
  app.diskReadBPS = 1000;
  app.diskWriteBPS = 500;
  app.netInBPS = 2000;
  struct Case {
    AppRanking ranking;
    std::optional<double> value;
    std::string text;
  };
  // Sizes and rates use decimal units: 1610612736 bytes is about 1.61 × 10^9, hence 1.6 GB. Disk
  // adds both directions, 1000 + 500 = 1500.
  const std::vector<Case> cases{
      {AppRanking::cpu, 12.4, "12%"},
      {AppRanking::memory, 1610612736.0, "1.6 GB"},
      {AppRanking::energy, 2500.0, "2.5 W"},
      {AppRanking::disk, 1500.0, "1.5 kB/s"},
      {AppRanking::network, 2000.0, "2.0 kB/s"},  // only a download rate: it counts alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(core::toString(c.ranking)));
    EXPECT_EQ(value(c.ranking, app), c.value);
    EXPECT_EQ(formatted(c.ranking, app, "en_US"), c.text);
  }

  const auto bare = rankedApp("other:make", "make");
  // An absent figure must stay distinct from zero: value gives nullopt and formatted a dash.
  EXPECT_EQ(value(AppRanking::energy, bare), std::nullopt);
  EXPECT_EQ(value(AppRanking::network, bare), std::nullopt);
  EXPECT_EQ(formatted(AppRanking::energy, bare, "en_US"), core::Formatters::dash);
  EXPECT_EQ(formatted(AppRanking::network, bare, "en_US"), core::Formatters::dash);
}

TEST(AppRanking, TextFormsAndTitles) {
  EXPECT_EQ(core::fromString<AppRanking>("network"), AppRanking::network);
  // The text form is matched by case, so the title "CPU" is not accepted in place of the raw form.
  EXPECT_EQ(core::fromString<AppRanking>("CPU"), std::nullopt);
  EXPECT_EQ(core::toString(AppRanking::energy), "energy");
  EXPECT_EQ(title(AppRanking::cpu), "CPU");
  EXPECT_EQ(title(AppRanking::disk), "Disk");
}

TEST(AppRanking, LimitsAndSystemIdentities) {
  auto machine = rankedApp("system", "Debian", AppIdentity::Kind::system);
  machine.cpuPercent = 90;
  auto others = rankedApp("system:otherUsers", "Other users", AppIdentity::Kind::system);
  others.cpuPercent = 80;
  auto shell = rankedApp("terminal:bash", "bash", AppIdentity::Kind::terminal);
  shell.cpuPercent = 5;
  auto tool = rankedApp("other:make", "make", AppIdentity::Kind::other);
  tool.cpuPercent = 10;
  const std::vector<AppAggregate> apps{machine, others, shell, tool};

  // A limit of zero or below gives an empty list, even with apps to rank.
  EXPECT_TRUE(rank(AppRanking::cpu, apps, 0, true).empty());
  EXPECT_TRUE(rank(AppRanking::cpu, apps, -3, true).empty());
  // With false, both identities of kind system drop out despite their 90 and 80 percent. A limit
  // above the two remaining apps returns just those two.
  EXPECT_EQ(rankedNames(rank(AppRanking::cpu, apps, 10, false)), (std::vector<std::string>{"make", "bash"}));
  // With true they compete by their figures: 90, 80 and 10 fill the three places, and bash with 5
  // is cut.
  EXPECT_EQ(rankedNames(rank(AppRanking::cpu, apps, 3, true)),
            (std::vector<std::string>{"Debian", "Other users", "make"}));
}

TEST(AppRanking, TiesAndAbsentFigures) {
  auto app10 = rankedApp("b", "App 10");
  auto app2 = rankedApp("a", "App 2");
  auto sameNameLaterId = rankedApp("z.second", "Twin");
  auto sameNameEarlierId = rankedApp("a.first", "Twin");
  for (auto* a : {&app10, &app2, &sameNameLaterId, &sameNameEarlierId}) a->cpuPercent = 7;
  // All four tie at 7, so names decide, with digits compared as numbers: 2 comes before 10, though
  // "1" sorts before "2" as a character.
  EXPECT_EQ(rankedNames(rank(AppRanking::cpu, {app10, sameNameLaterId, app2, sameNameEarlierId}, 4, false)),
            (std::vector<std::string>{"App 2", "App 10", "Twin", "Twin"}));
  // Equal figure and equal name leave the id to decide. The input has the later id first, so
  // keeping input order would fail here.
  const auto twins = rank(AppRanking::cpu, {sameNameLaterId, sameNameEarlierId}, 2, false);
  EXPECT_EQ(twins[0].app.id, "a.first");

  // Without an energy figure an app follows every app with one, even 0 mW;
  // the figure-less ones in name order.
  auto zeroPower = rankedApp("c", "Zed");
  zeroPower.energyMW = 0;
  auto drawing = rankedApp("d", "Yak");
  drawing.energyMW = 40;
  EXPECT_EQ(rankedNames(rank(AppRanking::energy, {app10, zeroPower, app2, drawing}, 10, false)),
            (std::vector<std::string>{"Yak", "Zed", "App 2", "App 10"}));

  // Disk ranks by read plus write, so a writer alone ranks by its writes.
  auto writer = rankedApp("w", "Writer");
  writer.diskWriteBPS = 300;
  auto reader = rankedApp("r", "Reader");
  reader.diskReadBPS = 200;
  EXPECT_EQ(rankedNames(rank(AppRanking::disk, {reader, writer}, 2, false)),
            (std::vector<std::string>{"Writer", "Reader"}));
}

}  // namespace app_ranking_tests
}  // namespace ombrelith::readouts
