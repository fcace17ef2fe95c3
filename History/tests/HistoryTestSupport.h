#pragma once

// What the history tests share: a store on a temporary file with a clock the
// test moves, snapshots built from a few figures, and direct access to the
// file for setting up rows and reading them back.

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Date.h"
#include "History/SQLiteHistoryStore.h"
#include "Testing/TestFolder.h"

namespace ombrelith::history::testing {

inline core::Date unixDate(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }

// 2026-03-02 12:00:00 UTC, a Monday: far from any day or hour edge.
inline constexpr double testNoon = 1'772'452'800;

inline core::AppIdentity testApp(std::string id, std::string name = {}) {
  core::AppIdentity app;
  app.id = id;
  app.name = name.empty() ? id : name;
  app.bundleID = "org.example." + id;
  app.iconKey = id;
  app.kind = core::AppIdentity::Kind::app;
  return app;
}

inline core::AppAggregate testAggregate(const core::AppIdentity& app, double cpu,
                                        std::optional<double> gpu = std::nullopt) {
  core::AppAggregate aggregate;
  aggregate.app = app;
  aggregate.cpuPercent = cpu;
  aggregate.memoryBytes = 1000;
  aggregate.gpuPercent = gpu;
  return aggregate;
}

inline core::Snapshot testSnapshot(double unixSeconds, double machineCPU, std::vector<core::AppAggregate> apps = {},
                                   double intervalSeconds = 1) {
  core::SystemSample system;
  system.cpu.totalPercent = machineCPU;
  system.memory.usedBytes = 4'000'000'000;
  core::Snapshot snapshot(unixDate(unixSeconds),
                          std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(intervalSeconds)),
                          system, std::move(apps), {});
  return snapshot;
}

class HistoryStoreTest : public ::testing::Test {
 public:
  void SetUp() override { clock_.set(unixDate(testNoon)); }

  std::filesystem::path file() const { return folder_ / "history.sqlite"; }

  SQLiteHistoryStore& openStore(std::int64_t retentionDays = 365) {
    store_.reset();
    auto opened = SQLiteHistoryStore::create(
        file(), retentionDays, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
    EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
    store_ = std::move(*opened);
    return *store_;
  }

  SQLiteHistoryStore& store() {
    if (!store_) openStore();
    return *store_;
  }

  void setNow(double unixSeconds) { clock_.set(unixDate(unixSeconds)); }

  // A second connection on the file, for setting rows up and reading them.
  SQLite::Database& raw() {
    if (!raw_) raw_ = std::make_unique<SQLite::Database>(file().string(), SQLite::OPEN_READWRITE);
    return *raw_;
  }

  // The first column of the first row; NaN or -1 when there is no row.
  double real(const std::string& sql) {
    SQLite::Statement s(raw(), sql);
    if (!s.executeStep()) return std::nan("");
    return s.getColumn(0).getDouble();
  }
  long long integer(const std::string& sql) {
    SQLite::Statement s(raw(), sql);
    if (!s.executeStep()) return -1;
    return s.getColumn(0).getInt64();
  }
  bool isNull(const std::string& sql) {
    SQLite::Statement s(raw(), sql);
    return !s.executeStep() || s.getColumn(0).isNull();
  }
  std::string text(const std::string& sql) {
    SQLite::Statement s(raw(), sql);
    if (!s.executeStep() || s.getColumn(0).isNull()) return "<none>";
    return s.getColumn(0).getString();
  }
  void exec(const std::string& sql) { raw().exec(sql); }

  // Whether the file keys apps by integers (the current schema) rather
  // than by their text ids (files of older versions).
  bool integerKeys() { return integer("SELECT COUNT(*) FROM pragma_table_info('app') WHERE name = 'app_id'") == 1; }

  // SQL for an app's key in the tier tables of the current schema: 0 for
  // the whole machine.
  static std::string key(std::string_view app) {
    if (app == "*") return "0";
    return fmt::format("(SELECT id FROM app WHERE app_id = '{}')", app);
  }

  // One tier row; the minute and quarter tiers' required figures default to
  // 0, everything else to NULL. Where rows keep their covered seconds and
  // none are given, the machine's row covers its bucket whole (a quarter or
  // hour its covered minutes) and an app's row its share of the machine's
  // by snapshots, as rows were read before they kept seconds; insert the
  // machine's row first.
  void insertTier(std::string_view table, long long t, std::string_view app, long long samples,
                  std::vector<std::pair<std::string, double>> figures, std::optional<long long> minutes = std::nullopt,
                  std::optional<double> seconds = std::nullopt) {
    std::string columns = "t, app, samples";
    std::string appValue = fmt::format("'{}'", app);
    if (integerKeys()) {
      if (app != "*") exec(fmt::format("INSERT OR IGNORE INTO app (app_id) VALUES ('{}')", app));
      appValue = key(app);
    }
    std::string values = fmt::format("{}, {}, {}", t, appValue, samples);
    for (std::string required :
         {"cpuAvg", "cpuMax", "memoryAvg", "memoryMax", "diskReadAvg", "diskReadMax", "diskWriteAvg", "diskWriteMax"})
      if (table != "hour" &&
          std::none_of(figures.begin(), figures.end(), [&](const auto& f) { return f.first == required; }))
        figures.emplace_back(required, 0);
    const auto machine = fmt::format("{}_machine", table);
    if (integer(fmt::format("SELECT COUNT(*) FROM sqlite_master WHERE name = '{}'", machine)) == 1) {
      // The machine's own figures go to its table, as the store writes them.
      std::string machineColumns = "t, samples";
      std::string machineValues = fmt::format("{}, {}", t, samples);
      if (minutes) {
        machineColumns += ", minutes";
        machineValues += fmt::format(", {}", *minutes);
      }
      std::vector<std::pair<std::string, double>> kept;
      for (const auto& [column, value] : figures) {
        if (integer(fmt::format("SELECT COUNT(*) FROM pragma_table_info('{}') WHERE name = '{}'", table, column))) {
          kept.emplace_back(column, value);
        } else {
          machineColumns += ", " + column;
          machineValues += fmt::format(", {}", value);
        }
      }
      figures = std::move(kept);
      if (app == "*") exec(fmt::format("INSERT INTO {} ({}) VALUES ({})", machine, machineColumns, machineValues));
    }
    const bool covered =
        integer(fmt::format("SELECT COUNT(*) FROM pragma_table_info('{}') WHERE name = 'seconds'", table)) == 1;
    for (const auto& [column, value] : figures) {
      columns += ", " + column;
      values += fmt::format(", {}", value);
    }
    if (minutes) {
      columns += ", minutes";
      values += fmt::format(", {}", *minutes);
    }
    exec(fmt::format("INSERT INTO {} ({}) VALUES ({})", table, columns, values));
    if (!covered) return;
    const double whole =
        table == "minute" ? 60.0 : 60.0 * static_cast<double>(minutes.value_or(table == "hour" ? 60 : 15));
    const auto given = seconds ? fmt::format("{}", *seconds)
                       : app == "*"
                           ? fmt::format("{}", whole)
                           : fmt::format(
                                 "COALESCE((SELECT MIN(m.seconds, {1} * m.seconds / MAX(1, m.samples)) FROM {0} "
                                 "AS m WHERE m.t = {2} AND m.app = 0), {3})",
                                 table, samples, t, whole);
    exec(fmt::format("UPDATE {} SET seconds = {} WHERE t = {} AND app = {}", table, given, t, appValue));
    if (app == "*") exec(fmt::format("UPDATE {}_machine SET seconds = {} WHERE t = {}", table, given, t));
  }
  void insertApp(std::string_view id, std::string_view name, std::string_view kind = "app") {
    if (integerKeys()) {
      exec(fmt::format(
          "INSERT INTO app (app_id, name, bundleID, iconKey, kind) VALUES ('{0}', '{1}', 'org.example.{0}', '{0}', "
          "'{2}') ON CONFLICT (app_id) DO UPDATE SET name = excluded.name, bundleID = excluded.bundleID, iconKey = "
          "excluded.iconKey, kind = excluded.kind",
          id, name, kind));
      return;
    }
    exec(
        fmt::format("INSERT INTO app (id, name, bundleID, iconKey, kind) VALUES ('{0}', '{1}', 'org.example.{0}', "
                    "'{0}', '{2}')",
                    id, name, kind));
  }

  ombrelith::testing::TestFolder folder_;
  core::ManualClock clock_;
  std::unique_ptr<SQLiteHistoryStore> store_;
  std::unique_ptr<SQLite::Database> raw_;
};

}  // namespace ombrelith::history::testing
