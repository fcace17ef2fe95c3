/*
 * Checks the cache of busy times, the Homebrew service model that refreshes it, and the view's
 * texts and copy mark. A refresh reads the service list and asks the history when each service was
 * last busy; the texts combine both with the `now` passed in. The history fake counts its series
 * queries, which shows when the cache answered instead of the store. Work runs inline, but the
 * model's answer is queued, so processEvents() has to come before a look at the list.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QTableWidget>

#include "Core/Records/Stores.h"
#include "Testing/EmptyDailyHistory.h"
#include "UI/Pages/Projects/BusyTimes.h"
#include "UI/Pages/Projects/HomebrewServicesModel.h"
#include "UI/Pages/Projects/HomebrewServicesView.h"

namespace ombrelith::ui {
namespace homebrew_services_tests {

using projects::HomebrewService;

constexpr double day = 86'400;
const core::Date now = core::dateFromReference(900'000'000);
core::Date ago(double seconds) { return now - core::ReferenceClock::duration(seconds); }

// A running service gets figures that are easy to check: 36 CPU seconds over an hour are 1
// percent, and two services of 50 MiB come to 104'857'600 bytes, shown as 105 MB.
HomebrewService service(std::string formula, bool running, std::string executable = {}) {
  HomebrewService s;
  s.formula = formula;
  s.plistPath = "/home/demo/.config/systemd/user/homebrew." + formula + ".service";
  if (running) {
    s.pids = {100};
    s.memoryBytes = 50 * 1024 * 1024;
    s.cpuSeconds = 36;
    s.startedAt = ago(3'600);
  }
  s.executableName = executable.empty() ? formula : executable;
  return s;
}

class Services final : public projects::HomebrewServiceSource {
 public:
  std::vector<HomebrewService> services() override { return list; }
  std::vector<HomebrewService> list;
};

// A history of both kinds that answers busy hours by app id and counts queries.
class BusyHistory final : public testing::EmptyDailyHistory {
 public:
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>& app,
                                                                         core::Date, core::Date) override {
    // Counted before the failure check, so a failing query costs one as well. firstRecorded()
    // isn't counted.
    ++queries;
    if (failing.contains(app.value_or(""))) return std::unexpected(locked());
    auto found = busy.find(app.value_or(""));
    if (found == busy.end()) return std::vector<core::SeriesPoint>{};
    // Two hours come back for a busy app, but only the first is expected to count: the later one,
    // with 0.5 and 1, mustn't move the last busy time forward.
    return std::vector<core::SeriesPoint>{{found->second, 3.0, 9.0}, {found->second + std::chrono::hours(1), 0.5, 1}};
  }
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override {
    if (firstFails) return std::unexpected(locked());
    return first;
  }
  static core::StoreError locked() { return {core::StoreError::Kind::database, 5, "database is locked"}; }
  std::map<std::string, core::Date> busy;
  std::set<std::string> failing;
  std::optional<core::Date> first;
  bool firstFails = false;
  int queries = 0;
};

void inline_(std::function<void()> work) { work(); }

TEST(BusyTimes, FullReadHourlyNewcomersOnceAndAClockSetBack) {
  BusyHistory history;
  history.first = ago(20 * day);
  history.busy["other:redis-server"] = ago(2 * 3'600);
  BusyTimes busy;
  // An entry holds the cache key, the formula under which `lastBusy` files the result, and the
  // executable name, which forms the history's app id, as in "other:redis-server".
  const std::vector<BusyTimes::Entry> two{{"postgresql/postgres", "postgresql", "postgres"},
                                          {"redis/redis-server", "redis", "redis-server"}};
  EXPECT_EQ(busy.update(two, history, now), 2);
  EXPECT_EQ(busy.lastBusy.at("redis"), ago(2 * 3'600));
  EXPECT_FALSE(busy.lastBusy.contains("postgresql"));
  // No busy hour was found for it, and with 20 days of history that silence is long enough to call
  // it quiet.
  EXPECT_TRUE(busy.quietForTwoWeeks("postgresql", now));
  EXPECT_FALSE(busy.quietForTwoWeeks("redis", now));

  const auto later = now + std::chrono::minutes(10);
  EXPECT_EQ(busy.update(two, history, later), 0);
  auto three = two;
  three.push_back({"ollama/ollama", "ollama", "ollama"});
  // Within the hour, only a key that hasn't been read yet costs a query: here the newcomer, and
  // below the entry whose key changed although its formula didn't.
  EXPECT_EQ(busy.update(three, history, later), 1);
  // A changed executable is a new key.
  three[0].key = "postgresql/postmaster";
  three[0].executableName = "postmaster";
  EXPECT_EQ(busy.update(three, history, later), 1);

  EXPECT_EQ(busy.update(three, history, now + std::chrono::seconds(3'600)), 3);  // an hour on
  // A full read is due an hour after the last one, and also when `now` lies before it. Without the
  // second rule, a clock set back would hold up the reads until it had caught up.
  EXPECT_EQ(busy.update(three, history, now + std::chrono::seconds(3'000)), 3);  // the clock went back
  EXPECT_EQ(history.queries, 2 + 1 + 1 + 3 + 3);
}

TEST(BusyTimes, FailuresAndTheTwoWeekRules) {
  BusyHistory history;
  history.busy["other:redis-server"] = ago(3'600);
  history.failing = {"other:redis-server"};
  history.firstFails = true;
  BusyTimes busy;
  // Planted to show that a failed read clears an old value instead of keeping it. No quiet claim
  // follows from the gap, because the start of the history is unknown.
  busy.lastBusy["redis"] = ago(100);
  busy.update({{"redis/redis-server", "redis", "redis-server"}}, history, now);
  EXPECT_FALSE(busy.historySince);                // its query failed
  EXPECT_FALSE(busy.lastBusy.contains("redis"));  // a failed series reads as never busy
  EXPECT_FALSE(busy.quietForTwoWeeks("redis", now));

  // Ten days of history claim nothing; fourteen do.
  for (const double days : {10.0, 14.0}) {
    BusyTimes fresh;
    BusyHistory recorded;
    recorded.first = ago(days * day);
    fresh.update({{"a/a", "a", "a"}}, recorded, now);
    EXPECT_EQ(fresh.quietForTwoWeeks("a", now), days >= 14) << days;
  }
  BusyTimes old;
  old.historySince = ago(30 * day);
  old.lastBusy["a"] = ago(20 * day);
  EXPECT_TRUE(old.quietForTwoWeeks("a", now));
  old.lastBusy["a"] = ago(3'600);
  EXPECT_FALSE(old.quietForTwoWeeks("a", now));
}

TEST(HomebrewServicesModel, TextsOfAReadList) {
  auto source = std::make_shared<Services>();
  auto redis = service("redis", true, "redis-server");
  auto root = service("nginx", true);
  root.isReadable = false;
  root.memoryBytes = 0;
  source->list = {service("postgresql@16", true, "postgres"), redis, root, service("ollama", false)};
  auto history = std::make_shared<BusyHistory>();
  history->first = ago(30 * day);
  history->busy["other:redis-server"] = ago(20 * day);
  HomebrewServicesModel model(source);
  EXPECT_EQ(HomebrewServicesView::summary(model), "Homebrew services");
  model.refresh(history, now, inline_);
  QCoreApplication::processEvents();
  ASSERT_TRUE(model.isLoaded());
  EXPECT_EQ(HomebrewServicesView::summary(model), "3 of 4 Homebrew services running, 105 MB");
  const auto& s = model.services();
  EXPECT_EQ(HomebrewServicesView::stateText(s[0], model, now), "Running 1h · not busy in two weeks");
  // Twenty days are 2.86 weeks, rounded to 3. Being more than fourteen days, they also make the
  // service count as not busy.
  EXPECT_EQ(HomebrewServicesView::stateText(s[1], model, now), "Running 1h · busy 3 weeks ago");
  EXPECT_TRUE(model.isNotBusyInTwoWeeks(s[1], now));
  EXPECT_EQ(HomebrewServicesView::stateText(s[2], model, now), "Running 1h");  // unreadable: never claimed idle
  EXPECT_EQ(HomebrewServicesView::stateText(s[3], model, now), "Not running");
  EXPECT_EQ(HomebrewServicesView::processorText(s[0], now), "1.00%");
  EXPECT_EQ(HomebrewServicesView::processorText(s[2], now), "–");
  auto young = s[0];
  // 36 CPU seconds over 30 would read as 120 percent, so a service this young gets a dash instead
  // of a figure.
  young.startedAt = ago(30);
  EXPECT_EQ(HomebrewServicesView::processorText(young, now), "–");
  EXPECT_EQ(HomebrewServicesView::tableHeight(1), 85);
  // Four more rows add 172, so each takes 43.
  EXPECT_EQ(HomebrewServicesView::tableHeight(5), 257);

  // No daily store: no busy texts, nothing claimed.
  HomebrewServicesModel plain(source);
  plain.refresh(nullptr, now, inline_);
  QCoreApplication::processEvents();
  EXPECT_EQ(HomebrewServicesView::stateText(plain.services()[0], plain, now), "Running 1h");
  EXPECT_EQ(plain.historyQueries(), 0);

  source->list = {service("a", false), service("b", false), service("c", false)};
  HomebrewServicesModel none(source);
  none.refresh(history, now, inline_);
  QCoreApplication::processEvents();
  EXPECT_EQ(HomebrewServicesView::summary(none), "None of 3 Homebrew services running");
}

TEST(HomebrewServicesView, CopyFeedbackBelongsToTheLastCopy) {
  auto source = std::make_shared<Services>();
  source->list = {service("redis", true), service("ollama", true)};
  auto model = std::make_shared<HomebrewServicesModel>(source);
  std::vector<std::function<void()>> timers;
  HomebrewServicesView view({model,
                             {},
                             inline_,
                             [&](core::Duration, std::function<void()> fire) { timers.push_back(std::move(fire)); },
                             [] { return now; }});
  view.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(view.table()->rowCount(), 2);
  // Showing the view starts its poll, whose wait lands in the same list. Once it is cleared,
  // entries 0 and 1 are the two copies.
  timers.clear();  // the poll's wait
  view.copyStopCommand(source->list[0]);
  view.copyStopCommand(source->list[1]);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "brew services stop ollama");
  ASSERT_EQ(timers.size(), 2u);
  timers[0]();  // A's two seconds: B keeps its check
  // The mark is the plist path, which differs for each formula, so the end of the first wait can
  // be told from the end of the second.
  EXPECT_EQ(view.copied(), source->list[1].plistPath);
  timers[1]();
  EXPECT_FALSE(view.copied());
}

}  // namespace homebrew_services_tests
}  // namespace ombrelith::ui
