#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "Ombrelith/AppShellModel.h"
#include "QuietWatching.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/FakeNotificationServer.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/History/HistoryHealthModel.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::shell {
namespace history_damage_wiring_tests {

// The shell as the program builds it, over a history file in a folder of
// its own, with notifications going to a fake server on a private bus.
class HistoryWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus.emplace();
    ASSERT_TRUE(bus->isUp());
    posted.emplace(bus->address());
    ASSERT_TRUE(posted->isReady());
  }

  std::filesystem::path file() const { return folder / "history.sqlite"; }

  AppShellModel& start() {
    auto environment = testing_support::quietEnvironment(folder.path(), file(), bus->address());
    shell.emplace(defaults, AppShellModel::Environment{std::move(environment)});
    shell->start();
    return *shell;
  }

  // Runs the event loop until `done` holds (or about 20 s pass).
  template <class Done>
  void waitFor(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::vector<std::filesystem::path> copies(std::string_view label) const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      if (entry.path().filename().string().starts_with(fmt::format("history-{}-", label)) &&
          entry.path().extension() == ".sqlite")
        found.push_back(entry.path());
    return found;
  }

  // The first column of the query's first row in a database file; -1 when
  // it gives none.
  static long long count(const std::filesystem::path& database, const char* query) {
    sqlite3* db = nullptr;
    long long answer = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        answer = sqlite3_column_int64(statement, 0);
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return answer;
  }

  std::optional<testing::PrivateBus> bus;
  std::optional<testing::FakeNotificationServer> posted;
  testing::TestFolder folder;
  core::Preferences defaults{folder / "prefs.json"};
  std::optional<AppShellModel> shell;
};

// A history file that is not a database: it is moved aside as the pipeline
// opens it, and the user hears of it once, through a notification and the
// History page's banner, both naming where the damaged copy is.
TEST_F(HistoryWiring, ADamagedHistoryAtStartIsToldInANotificationAndTheHistoryBanner) {
  std::ofstream(file(), std::ios::binary) << std::string(8192, '\x5a');
  auto& shell = start();
  auto& health = shell.hub().models().historyHealth();
  waitFor([&] { return health.damagedCopy() && !posted->posted().empty(); });

  const auto found = copies("damaged");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(health.damagedCopy().has_value()) << "the banner never heard of the damage";
  EXPECT_EQ(*health.damagedCopy(), found[0].string());
  ASSERT_EQ(health.messages().size(), 1u);
  const auto notifications = posted->posted();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].title, "History was damaged and has been replaced");
  EXPECT_NE(notifications[0].body.find(found[0].string()), std::string::npos) << notifications[0].body;

  // Told once: more snapshots post nothing more.
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(posted->posted().size(), 1u);
  // Recording goes on in a fresh file at the app's path.
  auto store = shell.pipelines().liveHistory();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), file());
}

// Damage written over the file while the app runs: a page's next read
// meets it, the file is replaced at once, the banner says so, and the
// minutes go on into the fresh file at the app's path.
TEST_F(HistoryWiring, DamageWhileRunningIsRecoveredAtOnceAndToldInTheBanner) {
  auto& shell = start();
  auto& health = shell.hub().models().historyHealth();
  std::shared_ptr<history::SQLiteHistoryStore> store;
  waitFor([&] { return (store = shell.pipelines().liveHistory()) && std::filesystem::exists(file()); });
  ASSERT_NE(store, nullptr);
  ASSERT_TRUE(store->flush());
  ASSERT_TRUE(store->compact());
  {
    std::fstream out(file(), std::ios::binary | std::ios::in | std::ios::out);
    out << std::string(100, '\x5a');
  }

  (void)store->series(core::Metric::cpu, std::nullopt, core::HistoryRange::h24);
  waitFor([&] { return health.damagedCopy().has_value(); });
  const auto found = copies("damaged");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(health.damagedCopy().has_value()) << "the banner never heard of the damage";
  EXPECT_EQ(*health.damagedCopy(), found[0].string());
  EXPECT_EQ(shell.pipelines().liveHistory(), store);
  ASSERT_TRUE(store->flush());
  EXPECT_GE(count(file(), "SELECT COUNT(*) FROM minute_machine"), 1) << "minutes go on in it";
}

// A history a newer version wrote is kept as it was, the user is told
// where, and recording goes on in a fresh file.
TEST_F(HistoryWiring, ANewerVersionsHistoryIsKeptAndTold) {
  {
    auto written = history::SQLiteHistoryStore::create(file(), 365, [] { return core::WallClock::system().now(); });
    ASSERT_TRUE(written);
  }
  ASSERT_EQ(count(file(), "INSERT INTO schema_migrations (name) VALUES ('v90_a_later_change') RETURNING 1"), 1);
  auto& shell = start();
  auto& health = shell.hub().models().historyHealth();
  waitFor([&] { return health.newerVersionCopy() && !posted->posted().empty(); });

  const auto found = copies("newer");
  ASSERT_EQ(found.size(), 1u);
  ASSERT_TRUE(health.newerVersionCopy().has_value()) << "the banner never heard of it";
  EXPECT_EQ(*health.newerVersionCopy(), found[0].string());
  const auto notifications = posted->posted();
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].title, "History was written by a newer version of Ombrelith");
  EXPECT_NE(notifications[0].body.find(found[0].string()), std::string::npos) << notifications[0].body;
  EXPECT_EQ(count(found[0], "SELECT COUNT(*) FROM schema_migrations WHERE name = 'v90_a_later_change'"), 1)
      << "kept as it was";
  auto store = shell.pipelines().liveHistory();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), file());
}

// A history that can't be opened as the app starts (here a folder stands
// where the file should be): the run records in memory, the user is told in
// a notification and the banner, and once the file can be opened a minute
// goes into it and that is told too.
TEST_F(HistoryWiring, AHistoryThatCantBeOpenedAtStartIsToldAndTriedAgainEachMinute) {
  std::filesystem::create_directories(file() / "in the way");
  auto environment = testing_support::quietEnvironment(folder.path(), file(), bus->address());
  auto source = std::make_shared<simulated::SimulatedSnapshotSource>();
  environment.liveSource = [source](auto) { return source; };
  shell.emplace(defaults, AppShellModel::Environment{std::move(environment)});
  shell->start();
  auto& health = shell->hub().models().historyHealth();
  using Recording = ui::HistoryHealthModel::Recording;
  // A minute of snapshots, ticked at once rather than waited for.
  auto oneMinute = [&] {
    for (int i = 0; i < 61; ++i) source->tick();
  };
  oneMinute();
  waitFor([&] { return health.recording() == Recording::unavailable && !posted->posted().empty(); });
  ASSERT_EQ(health.recording(), Recording::unavailable) << "the banner never heard of it";
  ASSERT_EQ(health.messages().size(), 1u);
  EXPECT_EQ(health.messages()[0].title, "History isn't being recorded: its file can't be opened");
  ASSERT_EQ(posted->posted().size(), 1u);
  EXPECT_EQ(posted->posted()[0].title, "History isn't being recorded: its file can't be opened");
  auto store = shell->pipelines().liveHistory();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), file());

  std::filesystem::remove_all(file());
  for (int i = 0; i < 3 && health.recording() != Recording::reopened; ++i) {
    oneMinute();
    waitFor([&] { return health.recording() == Recording::reopened; });
  }
  EXPECT_EQ(health.recording(), Recording::reopened);
  EXPECT_EQ(health.messages()[0].title, "History is being recorded again");
  waitFor([&] { return posted->posted().size() >= 2; });
  ASSERT_EQ(posted->posted().size(), 2u);
  EXPECT_EQ(posted->posted()[1].title, "History is being recorded again");
  ASSERT_TRUE(store->flush());
  EXPECT_GE(count(file(), "SELECT COUNT(*) FROM minute_machine"), 1) << "minutes go into the file";
}

}  // namespace history_damage_wiring_tests
}  // namespace ombrelith::shell
