/*
 * Checks how LocalDatabasesModel gathers disk sizes and activity for running database servers, and
 * the strings LocalDatabasesView makes from them. An in-memory source and a scripted history take
 * the place of real ones and count how often they are asked. Work runs inline during refreshAt,
 * which then drains the Qt event loop, so a test can assert as soon as it returns. The current
 * time is an argument, which lets a test jump ten minutes ahead or go backwards without waiting.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "Foundation/CardParts.h"
#include "Testing/EmptyDailyHistory.h"
#include "UI/Pages/Projects/LocalDatabasesModel.h"
#include "UI/Pages/Projects/LocalDatabasesView.h"

namespace ombrelith::ui {
namespace local_databases_tests {

using core::LocalDatabase;

constexpr double day = 86'400;
const core::Date now = core::dateFromReference(900'000'000);
// Takes seconds, not days, so callers multiply by day for longer spans.
core::Date ago(double seconds) { return now - core::ReferenceClock::duration(seconds); }

// The memory is 100 MiB, or 104,857,600 bytes, so three servers add up to 314,572,800 bytes and
// show as "315 MB" in decimal units. The data source is set only along with a folder, and
// connections defaults to a known zero rather than to unknown.
LocalDatabase server(std::int32_t pid, std::string name, std::optional<std::string> folder,
                     std::optional<std::int64_t> connections = 0) {
  LocalDatabase d;
  d.pid = pid;
  d.engine = core::DatabaseEngine::postgres;
  d.memoryBytes = 100 * 1024 * 1024;
  d.dataDirectory = folder;
  if (folder) d.dataSource = LocalDatabase::DataSource::arguments;
  d.connections = connections;
  d.isReadable = true;
  d.processName = std::move(name);
  return d;
}

class Databases final : public core::LocalDatabaseSource {
 public:
  std::vector<LocalDatabase> databases() override { return list; }
  // Counts the call before looking the folder up, so a folder missing from disk still counts as a
  // walk and comes back as nullopt.
  std::optional<core::DatabaseDiskUse> diskUse(const LocalDatabase& database) override {
    ++walks;
    if (duringWalk) duringWalk();
    auto found = disk.find(database.dataDirectory.value_or(""));
    if (found == disk.end()) return std::nullopt;
    return found->second;
  }
  std::vector<LocalDatabase> list;
  std::map<std::string, core::DatabaseDiskUse> disk;
  int walks = 0;
  std::function<void()> duringWalk;
};

// Gives the same points whatever metric, name or dates are asked for; queries counts the calls to
// series but not those to firstRecorded.
class History final : public testing::EmptyDailyHistory {
 public:
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&, core::Date,
                                                                         core::Date) override {
    ++queries;
    return points;
  }
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override { return first; }
  std::vector<core::SeriesPoint> points;
  std::optional<core::Date> first;
  int queries = 0;
};

void inline_(std::function<void()> work) { work(); }

void refreshAt(LocalDatabasesModel& model, std::shared_ptr<History> history, core::Date at,
               std::function<bool()> cancelled = {}) {
  model.refresh(history, at, inline_, std::move(cancelled));
  // Several rounds, since handling one event may post another.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

TEST(LocalDatabasesModel, WalksEachFolderAtMostOnceInTenMinutesAndOnlyAfterTheHistory) {
  auto source = std::make_shared<Databases>();
  source->list = {server(1, "postgres", "/data/a"), server(2, "postgres", "/data/a"), server(3, "redis-server", "/r")};
  source->disk["/data/a"] = {2'000'000'000, ago(30 * day)};
  auto history = std::make_shared<History>();
  history->first = ago(20 * day);
  LocalDatabasesModel model(source);
  refreshAt(model, history, now);
  EXPECT_EQ(history->queries, 2);  // one per process name
  EXPECT_EQ(source->walks, 2);     // one per folder
  EXPECT_EQ(LocalDatabasesView::diskText(source->list[2], model), "Can't read");
  // A folder two servers share counts once.
  EXPECT_EQ(LocalDatabasesView::summaryText(model), "Running: 3, 315 MB of memory, 2.0 GB on disk");

  refreshAt(model, history, now + std::chrono::seconds(30));
  // The failed walk of /r has to wait ten minutes too; if failures were retried at once, this
  // would be 3.
  EXPECT_EQ(source->walks, 2);
  source->disk["/r"] = {48'000'000, std::nullopt};
  // Exactly 600 seconds after the first walks is already old enough, so both folders are walked
  // again: 2 + 2 = 4.
  refreshAt(model, history, now + std::chrono::seconds(600));
  EXPECT_EQ(source->walks, 4);
  EXPECT_EQ(LocalDatabasesView::diskText(source->list[2], model), "48.0 MB");
  refreshAt(model, history, now - std::chrono::seconds(60));  // the clock went back: walk times lie ahead
  EXPECT_EQ(source->walks, 6);
  EXPECT_EQ(history->queries, 2 + 2);  // and a full history read
}

TEST(LocalDatabasesModel, ACancelledWalkIsWalkedAgainNextTime) {
  auto source = std::make_shared<Databases>();
  source->list = {server(1, "postgres", "/data/a"), server(2, "mongod", "/data/m")};
  LocalDatabasesModel model(source);
  bool cancel = false;
  source->duringWalk = [&] { cancel = true; };  // leaves the screen while the first walk runs
  refreshAt(model, nullptr, now, [&] { return cancel; });
  EXPECT_EQ(source->walks, 1);  // and the second folder waits
  // The source has no entry for this folder, so a kept result would show as "Can't read".
  // "Sizing…" proves that the interrupted walk's answer was dropped.
  EXPECT_EQ(LocalDatabasesView::diskText(source->list[0], model), "Sizing…");
  source->duringWalk = {};
  // The cancel flag is still true, but this refresh passes no callback to read it.
  refreshAt(model, nullptr, now + std::chrono::seconds(5));
  // One interrupted walk plus both folders now. Only 5 seconds have passed, so the interrupted
  // walk must not start the ten-minute wait.
  EXPECT_EQ(source->walks, 3);
}

TEST(LocalDatabasesModel, ActivityRule) {
  auto source = std::make_shared<Databases>();
  const auto one = server(1, "postgres", "/data/a");
  source->list = {one};
  struct Case {
    std::optional<core::Date> lastWrite;
    double busyAverage;  // the busy hour's average, 60 days back at most
    std::optional<double> historyDays;
    bool sized;
    std::string text;
  };
  const auto longAgo = ago(30 * day);
  // Twenty days of history are enough to claim quiet and ten are not, in which case the last write
  // is shown instead: 30 days is four whole weeks. An unsized folder blocks the claim even with
  // enough history.
  const std::vector<Case> cases{
      {longAgo, 0.0, 20, true, "No sign of use since " + cardDateText(longAgo)},
      {std::nullopt, 0.0, 20, true, "No sign of use"},
      {longAgo, 0.0, 10, true, "4 weeks ago"},  // too little history to claim quiet
      {std::nullopt, 0.0, 20, false, "Can't tell yet"},
      {std::nullopt, 1.0, 20, true, "yesterday"},  // a busy hour of exactly 1 %
      {std::nullopt, 0.9, 20, true, "No sign of use"},
  };
  for (const auto& c : cases) {
    source->disk.clear();
    if (c.sized) source->disk["/data/a"] = {1'000, c.lastWrite};
    // A new history and model for each case keep one case's walk times and readings out of the
    // next.
    auto history = std::make_shared<History>();
    if (c.historyDays) history->first = ago(*c.historyDays * day);
    history->points = {{ago(day), c.busyAverage, c.busyAverage}};
    LocalDatabasesModel model(source);
    refreshAt(model, history, now);
    EXPECT_EQ(LocalDatabasesView::activityText(model.activity(one, now), now), c.text) << c.text;
  }
  auto busy = one;
  busy.connections = 2;
  LocalDatabasesModel model(source);
  // Open connections decide the answer by themselves: this model was never refreshed, so it has no
  // sizes or history to go by.
  EXPECT_EQ(LocalDatabasesView::activityText(model.activity(busy, now), now), "In use now");
}

TEST(LocalDatabasesView, FolderTexts) {
  auto mine = server(1, "postgres", "/home/demo/pg");
  EXPECT_EQ(LocalDatabasesView::folderText(mine, "/home/demo"), "~/pg");
  EXPECT_EQ(LocalDatabasesView::folderSourceHelp(mine), "Named in its arguments");
  auto none = server(2, "mysqld", std::nullopt);
  EXPECT_EQ(LocalDatabasesView::folderText(none, "/home/demo"), "Data folder not found");
  EXPECT_EQ(LocalDatabasesView::folderSourceHelp(none), "Ombrelith leaves this blank rather than guess at a folder");
  // Being unreadable takes precedence over the missing folder, which is still unset here.
  none.isReadable = false;
  EXPECT_EQ(LocalDatabasesView::folderText(none, "/home/demo"), "Runs as another user");
  EXPECT_EQ(LocalDatabasesView::tableHeight(1), 85);
}

}  // namespace local_databases_tests
}  // namespace ombrelith::ui
