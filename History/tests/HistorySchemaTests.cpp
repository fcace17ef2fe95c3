/*
 * Tests the SQLite file behind the history store: its schema, the migrations that lead to it, and
 * how a file is opened, set aside, protected and measured. The migration tests bring a file to an
 * earlier point with migrateFile, add rows through the raw connection, let openStore apply the
 * remaining migrations, then compare. Helper functions turn schema, rows and query answers into
 * lists of strings, so that before and after compare as plain lists. The tests share the fixture's
 * store_, raw_ and clock_, and the migration tests drop the open connections before the file under
 * them is replaced or migrated.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>
#include <set>
#include <sstream>

#include "Core/Foundation/EnumText.h"
#include "HistoryTestSupport.h"
#include "Testing/LogCapture.h"

namespace ombrelith::history {
namespace history_schema_tests {

using testing::HistoryStoreTest;

// Every table's columns in order, each "name type notnull".
std::vector<std::string> schemaShape(SQLite::Database& db) {
  std::vector<std::string> out;
  // Sorting by name makes the result independent of the order in which migrations created the
  // tables. Columns keep their order within the table, so a migration path that appends a column
  // elsewhere than the others do shows up as a difference.
  SQLite::Statement tables(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  while (tables.executeStep()) {
    const auto table = tables.getColumn(0).getString();
    SQLite::Statement columns(db, "PRAGMA table_info(" + table + ")");
    while (columns.executeStep())
      out.push_back(table + "." + columns.getColumn(1).getString() + " " + columns.getColumn(2).getString() +
                    (columns.getColumn(3).getInt() ? " NOT NULL" : ""));
  }
  // Indexes that SQLite makes itself for PRIMARY KEY and UNIQUE constraints have a NULL sql and
  // are skipped. The others enter by name alone.
  SQLite::Statement indexes(db,
                            "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name");
  while (indexes.executeStep()) out.push_back("index " + indexes.getColumn(0).getString());
  // Triggers enter with their full SQL text, not just the name, so two paths that leave a trigger
  // of the same name with different bodies, or even different spacing, count as different schemas.
  SQLite::Statement triggers(db, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name");
  while (triggers.executeStep()) out.push_back("trigger " + triggers.getColumn(1).getString());
  return out;
}

// Column names of one table in their stored order, which lets the tests check positions as well as
// presence. A table that does not exist gives an empty list, since table_info then returns no
// rows.
std::vector<std::string> schemaColumnsOf(SQLite::Database& db, const std::string& table) {
  std::vector<std::string> out;
  SQLite::Statement columns(db, "PRAGMA table_info(" + table + ")");
  while (columns.executeStep()) out.push_back(columns.getColumn(1).getString());
  return out;
}

TEST_F(HistoryStoreTest, AFreshFileGetsEveryTableThroughTheNamedMigrations) {
  openStore();
  std::set<std::string> tables;
  SQLite::Statement s(raw(), "SELECT name FROM sqlite_master WHERE type = 'table'");
  while (s.executeStep()) tables.insert(s.getColumn(0).getString());
  // The whole set is compared, so an extra table fails as well as a missing one. That includes
  // tables SQLite adds itself, such as sqlite_sequence for an AUTOINCREMENT key. A new migration
  // that adds a table has to extend this list.
  EXPECT_EQ(tables, (std::set<std::string>{"minute",
                                           "minute_block_sum",
                                           "quarter",
                                           "hour",
                                           "app_day",
                                           "quarter_day",
                                           "minute_machine",
                                           "quarter_machine",
                                           "hour_machine",
                                           "app",
                                           "alert_state",
                                           "alert_log",
                                           "battery_day",
                                           "device_battery",
                                           "power_event",
                                           "focus",
                                           "agent_usage",
                                           "build_run",
                                           "app_launch",
                                           "network_change",
                                           "wifi_minute",
                                           "desk_sample",
                                           "note",
                                           "sensor_change",
                                           "charger_use",
                                           "notification_event",
                                           "schema_migrations"}));
  // There are 33 migrations although the last is named v34, so the number in a name is not its
  // position in the list. Tests that need a position look the full name up instead.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM schema_migrations"), 33);
  EXPECT_EQ(migrationNames().size(), 33u);
  EXPECT_EQ(migrationNames().front(), "v1: tiers, apps, alerts");
  EXPECT_EQ(migrationNames().back(), "v34: covered seconds of every row");
  // One index on the minutes besides their key: by block, so a minute's
  // entries lie together.
  EXPECT_EQ(text("SELECT group_concat(name) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'minute' AND sql "
                 "IS NOT NULL"),
            "minute_block_app");
  EXPECT_EQ(schemaColumnsOf(raw(), "app"),
            (std::vector<std::string>{"id", "app_id", "name", "bundleID", "iconKey", "kind"}));
  // The app column holds the integer key of a row in the app table, not the text id, in each table
  // that splits its figures by app.
  for (std::string table : {"minute", "quarter", "hour", "app_day", "quarter_day"})
    EXPECT_EQ(text("SELECT type FROM pragma_table_info('" + table + "') WHERE name = 'app'"), "INTEGER") << table;

  // App rows hold the apps' nine pairs; the machine's own pairs have a row
  // per bucket in the tier's machine table. Every row, and every sum of
  // rows, keeps the seconds it covers, and every metric that may be missing
  // (all but four of the apps' and all of the machine's own) the seconds
  // that reported it.
  const auto hour = schemaColumnsOf(raw(), "hour");
  // Three leading columns, nine Avg and Max pairs, then minutes and seconds, then the five
  // covered-seconds columns: 28 in all. The indexes below follow from this: 3 + 17 is the last
  // Max, 3 + 18 and 3 + 19 are minutes and seconds.
  EXPECT_EQ(hour.size(), 3u + 18u + 2u + 5u);
  EXPECT_EQ(hour[3 + 17], "energyImpactMax");
  EXPECT_EQ(hour[3 + 18], "minutes");
  EXPECT_EQ(hour[3 + 19], "seconds");
  EXPECT_EQ(hour.back(), "energyImpactSeconds");
  const auto minute = schemaColumnsOf(raw(), "minute");
  // A minute row has one column fewer than an hour row, 27 against 28, because it does not count
  // the minutes it covers. The two checks below pin that, and that cpu, which is never missing,
  // has no seconds column of its own.
  EXPECT_EQ(minute.size(), 3u + 18u + 1u + 5u);
  EXPECT_EQ(std::count(minute.begin(), minute.end(), "minutes"), 0);
  EXPECT_EQ(std::count(minute.begin(), minute.end(), "cpuSeconds"), 0);
  const auto machineHour = schemaColumnsOf(raw(), "hour_machine");
  // The machine tables have no app column, so the three leading columns are t, samples and
  // minutes. Twelve pairs follow, then the row's seconds, then one seconds column for each of the
  // twelve: 40 in all.
  EXPECT_EQ(machineHour.size(), 3u + 24u + 1u + 12u);
  EXPECT_EQ(std::vector<std::string>(machineHour.begin(), machineHour.begin() + 4),
            (std::vector<std::string>{"t", "samples", "minutes", "cpuTemperatureAvg"}));
  EXPECT_EQ(machineHour[3 + 23], "batteryTempInUseMax");
  EXPECT_EQ(machineHour.back(), "batteryTempInUseSeconds");
  // Without a minutes column only t and samples lead, which gives 39 columns against the 40 of
  // hour_machine.
  EXPECT_EQ(schemaColumnsOf(raw(), "minute_machine").size(), 2u + 24u + 1u + 12u);
  EXPECT_EQ(schemaColumnsOf(raw(), "app_day").size(), 4u + 9u);
  for (std::string table : {"minute", "quarter", "hour", "minute_machine", "quarter_machine", "hour_machine", "app_day",
                            "quarter_day", "minute_block_sum"})
    EXPECT_EQ(text("SELECT type || ' ' || \"notnull\" FROM pragma_table_info('" + table + "') WHERE name = 'seconds'"),
              "REAL 1")
        << table;
  // The journal mode is stored in the file itself, so the separate raw connection sees what the
  // store set.
  EXPECT_EQ(text("PRAGMA journal_mode"), "wal");
}

TEST_F(HistoryStoreTest, EveryEarlierVersionMigratesToTheSameSchema) {
  openStore();
  // The shape of a file that went through all migrations in one go is the reference for each of
  // the partial starts below.
  const auto fresh = schemaShape(raw());
  raw_.reset();
  store_.reset();
  // Here applied is the number of migrations already in the file, from 0 (none) to one less than
  // all. Each round therefore leaves openStore at least one migration to run, and the last round
  // tests the newest migration alone.
  for (std::size_t applied = 0; applied < migrationNames().size(); ++applied) {
    SCOPED_TRACE(applied);
    std::filesystem::remove(file());
    ASSERT_TRUE(migrateFile(file(), applied, 0));
    openStore();
    EXPECT_EQ(schemaShape(raw()), fresh);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM schema_migrations"), static_cast<long long>(migrationNames().size()));
    // Both connections are closed before the next round removes the file. An open one would keep
    // using the deleted file instead of the new one.
    raw_.reset();
    store_.reset();
  }
}

// The daily sums of the machine's own metrics: never read (no app has
// them) and dropped once those metrics moved to the machine tables.
const std::set<std::string>& schemaDroppedSums() {
  // Built once, on the first call, from the metric list itself, so a machine-only metric added
  // later is covered without a change here. Callers get a reference to the one static set.
  static const std::set<std::string> names = [] {
    std::set<std::string> out;
    for (auto metric : core::allCases<core::Metric>())
      if (isMachineOnly(metric)) out.insert(fmt::format("{}Sum", columnStem(metric)));
    return out;
  }();
  return names;
}

// Every tier row with its app's text id, whichever way the file keys apps
// and wherever it keeps the whole machine's own figures: each row as its
// non-empty values by column name. Covered seconds, added later, and the
// daily sums' amounts, made again by seconds then, are left out.
std::vector<std::string> schemaTierRows(SQLite::Database& db, bool integerKeys,
                                        const std::vector<std::string>& tables) {
  std::vector<std::string> out;
  for (const auto& table : tables) {
    // Both key forms end up as the same text: key 0 becomes '*', other integers are looked up in
    // app, and text keys are taken as they are. Without this, rows from before and after the
    // change of keys could not be compared.
    const auto app =
        integerKeys ? "CASE WHEN r.app = 0 THEN '*' ELSE (SELECT app_id FROM app WHERE id = r.app) END" : "r.app";
    // Asks the file itself whether this tier has a machine table, instead of relying on a version.
    // app_day and quarter_day have none, so their rows are read without a join.
    SQLite::Statement machine(db, "SELECT COUNT(*) FROM sqlite_master WHERE name = ?");
    machine.bind(1, table + "_machine");
    machine.executeStep();
    const bool apart = machine.getColumn(0).getInt() == 1;
    // The join condition includes r.app = 0, so only the whole machine's row picks up the machine
    // figures. For other apps the LEFT JOIN keeps the row and fills m.* with NULLs, which the loop
    // below drops.
    SQLite::Statement s(
        db, fmt::format("SELECT {} AS appText, r.*{} FROM {} AS r{}", app, apart ? ", m.*" : "", table,
                        apart ? fmt::format(" LEFT JOIN {}_machine AS m ON m.t = r.t AND r.app = 0", table) : ""));
    while (s.executeStep()) {
      // Keyed by column name, so neither the order of columns nor the table a value came from
      // shows in the result. Columns that r and m share, such as t and samples, fall into one
      // entry, where the later one, from m, stands.
      std::map<std::string, std::string> values;
      for (int i = 0; i < s.getColumnCount(); ++i)
        if (std::string_view(s.getColumnName(i)) != "app" && !s.getColumn(i).isNull() &&
            !schemaDroppedSums().contains(s.getColumnName(i)) && std::string_view(s.getColumnName(i)) != "seconds" &&
            !(table.ends_with("_day") && std::string_view(s.getColumnName(i)).ends_with("Sum")))
          values[s.getColumnName(i)] = s.getColumn(i).getString();
      std::string row = table;
      for (const auto& [name, value] : values) row += "|" + name + "=" + value;
      out.push_back(std::move(row));
    }
  }
  // Rows come in whatever order each schema's keys give, so they are sorted to make the two lists
  // comparable.
  std::sort(out.begin(), out.end());
  return out;
}

// Whether two lists of answers are the same but for the last digits of
// their figures: sums grouped another way round differently.
bool schemaSameAnswers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::istringstream left(a[i]);
    std::istringstream right(b[i]);
    std::string x;
    std::string y;
    // Lines are compared word by word. Equal words pass as text; different ones must both be
    // numbers from start to end and differ by at most one part in 10^12. For 50 and
    // 50.00000000000001 the allowed gap is 5e-11, so they match, while the ids a and b fail
    // because strtod stops at their first letter.
    while (left >> x) {
      if (!(right >> y)) return false;
      if (x == y) continue;
      char* endX = nullptr;
      char* endY = nullptr;
      const double u = std::strtod(x.c_str(), &endX);
      const double v = std::strtod(y.c_str(), &endY);
      if (*endX != '\0' || *endY != '\0' || std::abs(u - v) > 1e-12 * std::max(std::abs(u), std::abs(v))) {
        ADD_FAILURE() << a[i] << " | " << b[i];
        return false;
      }
    }
    // The left line is used up here, so a word still left on the right means the right line is
    // longer.
    if (right >> y) return false;
  }
  return true;
}

// What a reader answers over the generated days.
std::vector<std::string> schemaAnswers(SQLiteHistoryStore& store) {
  std::vector<std::string> out;
  // The range opens 1234 seconds, or 20 minutes 34 seconds, after the first generated bucket. That
  // is inside a minute, a quarter and an hour, so the answers also cover buckets cut by the start
  // of the range.
  const auto from = testing::unixDate(testing::testNoon - 2 * 86'400 + 1234);
  const auto to = testing::unixDate(testing::testNoon);
  for (auto metric : {core::Metric::cpu, core::Metric::gpu}) {
    // The result is held in a variable because value() may refer into it. Ranging over value() of
    // a temporary would, before C++23, leave the loop reading a destroyed object.
    const auto top = store.topApps(metric, from, to, 10);
    for (const auto& total : top.value())
      out.push_back(fmt::format("top {} {} {}", total.app.id, total.app.name, total.value));
    // Four cases: no app, which is the whole machine and is labelled *, an app with an identity,
    // ghost, which has rows but no identity, and none, which has no rows at all.
    for (std::optional<std::string> app : {std::optional<std::string>{}, std::optional<std::string>{"a"},
                                           std::optional<std::string>{"ghost"}, std::optional<std::string>{"none"}}) {
      const auto points = store.series(metric, app, from, to);
      for (const auto& point : points.value())
        out.push_back(fmt::format("series {} {} {} {}", app.value_or("*"), core::referenceSeconds(point.at),
                                  point.average, point.maximum));
    }
  }
  const auto totals = store.appTotals({core::Metric::cpu, core::Metric::netIn}, from, to, 10);
  for (const auto& total : totals.value()) out.push_back(fmt::format("totals {} {}", total.app.id, total.value));
  // The machine's own metrics, alone and beside the apps' ones.
  for (auto metric : {core::Metric::cpuTemperature, core::Metric::onBattery}) {
    // Asked for an app too, although only the machine has these metrics: whatever the reader
    // answers in that case has to stay the same across the migration.
    for (std::optional<std::string> app : {std::optional<std::string>{}, std::optional<std::string>{"a"}}) {
      const auto points = store.series(metric, app, from, to).value();
      for (const auto& point : points)
        out.push_back(fmt::format("series {} {} {} {}", app.value_or("*"), core::referenceSeconds(point.at),
                                  point.average, point.maximum));
    }
    // Only the length of the list is recorded for the machine's own metrics.
    out.push_back(fmt::format("top {}", store.topApps(metric, from, to, 10)->size()));
    const auto days = store.dailyValues(metric, 3650).value();
    for (const auto& day : days)
      out.push_back(fmt::format("day {} {} {}", core::referenceSeconds(day.day), day.average, day.maximum));
  }
  // One list that mixes metrics stored per app with one stored for the machine alone, so the query
  // has to deal with both places once the tables are split.
  const std::vector<core::Metric> mixed{core::Metric::cpu, core::Metric::cpuTemperature, core::Metric::netIn};
  const auto mixedTotals = store.appTotals(mixed, from, to, 10).value();
  for (const auto& total : mixedTotals) out.push_back(fmt::format("mixed {} {}", total.app.id, total.value));
  out.push_back(fmt::format("total {} {}", *store.total(mixed, from, to),
                            *store.total({core::Metric::cpuTemperature}, from, to)));
  const auto use = store.batteryUse(from, to, 5).value();
  for (const auto& app : use.apps) out.push_back(fmt::format("battery {} {}", app.app.id, app.value));
  out.push_back(fmt::format("battery {} {}", use.onBatterySeconds, use.drainedPercent));
  return out;
}

// Two days of every tier on the version before each migration that reshapes
// the tier tables, for two apps, the whole machine (with its own figures)
// and an app without an identity: every row, every answer and the export
// stay as they were.
TEST_F(HistoryStoreTest, MigrationsThatReshapeTheTiersKeepEveryRowAndAnswer) {
  for (std::string_view migration :
       {"v28: integer app keys", "v30: the whole machine's own figures in tables of their own"}) {
    SCOPED_TRACE(migration);
    store_.reset();
    raw_.reset();
    // The files of the previous round go, with any log and shared-memory file. A leftover log
    // beside a new database of the same name could otherwise be taken for its own.
    for (const auto& name : {file(), folder_ / "before.sqlite"})
      for (std::string suffix : {"", "-wal", "-shm"}) std::filesystem::remove(name.string() + suffix);
    // The position of the migration in the list equals the number of migrations before it, which
    // is what migrateFile takes. A misspelt name would give the size of the list, which the
    // assertion below catches.
    const auto before = static_cast<std::size_t>(
        std::find(migrationNames().begin(), migrationNames().end(), migration) - migrationNames().begin());
    ASSERT_LT(before, migrationNames().size());
    const bool textKeys = migration.starts_with("v28");
    std::vector<std::string> tables{"minute", "quarter", "hour", "app_day"};
    // quarter_day is compared only when starting from v30; the start before v28 leaves it out.
    if (!textKeys) tables.emplace_back("quarter_day");
    ASSERT_TRUE(migrateFile(file(), before, 0));
    insertApp("a", "Alpha");
    insertApp("b", "Beta", "other");
    // A fixed seed, set anew for each migration, makes a failing run repeatable.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> figure(0, 100);
    const long long start = static_cast<long long>(testing::testNoon) - 2 * 86'400;
    // The steps keep the data small but spread it out: over 172,800 seconds they give 30 minute,
    // 39 quarter and 48 hour starts. A step of 97 minutes also lands on a different minute of the
    // hour each time.
    for (const auto& [table, step] :
         {std::pair{"minute", 60 * 97}, std::pair{"quarter", 900 * 5}, std::pair{"hour", 3600}})
      for (long long t = start; t < static_cast<long long>(testing::testNoon); t += step)
        for (const char* app : {"*", "a", "b", "ghost"}) {
          // About one row in five is left out, so the tiers have gaps and some buckets have app
          // rows without a row for the whole machine.
          if (random() % 5 == 0) continue;
          std::vector<std::pair<std::string, double>> figures{{"cpuAvg", figure(random)}, {"cpuMax", 100}};
          // Present in about half the rows, so the migration must carry missing values over as
          // missing and not as zero.
          if (random() % 2 == 0) figures.emplace_back("gpuAvg", figure(random));
          figures.emplace_back("netInAvg", figure(random));
          figures.emplace_back("energyImpactAvg", figure(random));
          if (std::string_view(app) == "*") {
            // The average is sometimes missing while the maximum below is always there, so the two
            // columns of a pair must be carried over independently.
            if (random() % 3 != 0) figures.emplace_back("cpuTemperatureAvg", figure(random));
            figures.emplace_back("cpuTemperatureMax", 100);
            figures.emplace_back("onBatteryAvg", random() % 2);
            figures.emplace_back("batteryLevelAvg", figure(random));
          }
          // Minute rows get no value for the last argument, as the minute table has no minutes
          // column; quarter and hour rows get 15.
          insertTier(table, t, app, 1 + static_cast<long long>(random() % 50), figures,
                     std::string_view(table) == "minute" ? std::nullopt : std::optional<long long>(15));
        }
    const auto rowsBefore = schemaTierRows(raw(), !textKeys, tables);
    // Closing the last connection writes any log back into the database file, so copying that one
    // file takes all the rows along.
    raw_.reset();
    std::filesystem::copy_file(file(), folder_ / "before.sqlite");
    std::vector<std::string> answersBefore;
    std::string csvBefore;
    {
      // The earlier answers come from a read-only reader on a copy, because openStore below
      // migrates the original. The inner block closes the reader before the migration starts.
      auto reader = SQLiteHistoryStore::readOnly(folder_ / "before.sqlite", core::LocalCalendar("UTC"));
      ASSERT_TRUE(reader);
      answersBefore = schemaAnswers(**reader);
      ASSERT_TRUE((*reader)->exportCSV(folder_ / "before.csv"));
      csvBefore = folder_.read(folder_ / "before.csv");
    }
    // Two empty lists would compare as equal, so the test first makes sure there are enough
    // answers for the comparison to mean something.
    ASSERT_GT(answersBefore.size(), 100u);

    openStore();
    EXPECT_EQ(schemaTierRows(raw(), true, tables), rowsBefore);
    // a, b and ghost: the migration has to make a row for an id that was only found in the tiers,
    // and its name stays NULL. The whole machine is key 0 and has no row in app.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM app"), 3);
    EXPECT_TRUE(isNull("SELECT name FROM app WHERE app_id = 'ghost'"));
    EXPECT_EQ(integer("SELECT COUNT(*) FROM app WHERE app_id = '*' OR id = 0"), 0);
    // Each hour row of the whole machine must have its counterpart, even where a figure such as
    // the average temperature was missing.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM hour_machine"), integer("SELECT COUNT(*) FROM hour WHERE app = 0"));
    store_.reset();
    raw_.reset();
    auto reader = SQLiteHistoryStore::readOnly(file(), core::LocalCalendar("UTC"));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(schemaSameAnswers(schemaAnswers(**reader), answersBefore));
    ASSERT_TRUE((*reader)->exportCSV(folder_ / "after.csv"));
    // The export is compared byte for byte, without the rounding allowance that the summed answers
    // get.
    EXPECT_EQ(folder_.read(folder_ / "after.csv"), csvBefore);
  }
}

TEST_F(HistoryStoreTest, CoveredMinutesAreCountedOrEstimatedForOldRows) {
  ASSERT_TRUE(migrateFile(file(), 9, 0));
  // Quarter rows whose minutes were pruned: one minute per three samples, at most 15.
  exec(
      "INSERT INTO quarter (t, app, samples, cpuAvg, cpuMax, memoryAvg, memoryMax, diskReadAvg, diskReadMax, "
      "diskWriteAvg, diskWriteMax) VALUES (0, 'a', 1, 1, 1, 1, 1, 1, 1, 1, 1), (900, 'a', 100, 1, 1, 1, 1, 1, 1, 1, "
      "1), (1800, 'a', 6, 1, 1, 1, 1, 1, 1, 1, 1)");
  // A quarter with two minute rows still there.
  exec(
      "INSERT INTO minute (t, app, samples, cpuAvg, cpuMax, memoryAvg, memoryMax, diskReadAvg, diskReadMax, "
      "diskWriteAvg, diskWriteMax) VALUES (1800, 'a', 3, 1, 1, 1, 1, 1, 1, 1, 1), (1860, 'a', 3, 1, 1, 1, 1, 1, 1, 1, "
      "1)");
  // Hour 0 of app a has quarter rows below it, while hour 3600 of app b has none, so the two take
  // different ways to their minutes.
  exec("INSERT INTO hour (t, app, samples) VALUES (0, 'a', 107), (3600, 'b', 7)");
  raw_.reset();
  openStore();
  // One sample is a third of a minute and rounds up to 1. In the next row 100 samples would give
  // 34, which the length of a quarter caps at 15.
  EXPECT_EQ(integer("SELECT minutes FROM quarter WHERE t = 0"), 1);
  EXPECT_EQ(integer("SELECT minutes FROM quarter WHERE t = 900"), 15);
  EXPECT_EQ(integer("SELECT minutes FROM quarter WHERE t = 1800"), 2);
  // The sum of the three quarters, 1 + 15 + 2, and not an estimate from the 107 samples, which
  // would be 36.
  EXPECT_EQ(integer("SELECT minutes FROM hour WHERE t = 0"), 18);
  // With no quarters to add up, 7 samples at three a minute round up to 3.
  EXPECT_EQ(integer("SELECT minutes FROM hour WHERE t = 3600"), 3);
}

TEST_F(HistoryStoreTest, TimeOnBatteryOfPastDaysIsCappedAtTheRecordedMinutes) {
  const std::int64_t today = 1'772'409'600;  // 2026-03-02 00:00 UTC
  const std::int64_t yesterday = today - 86'400;
  ASSERT_TRUE(migrateFile(file(), 11, 0));
  exec(fmt::format("INSERT INTO battery_day (day, secondsOnBattery) VALUES ({}, 7200), ({}, 7200)", yesterday, today));
  exec(
      fmt::format("INSERT INTO hour (t, app, samples, minutes) VALUES ({0}, '*', 60, 20), ({1}, '*', 30, 10), "
                  "({2}, '*', 60, 5)",
                  yesterday, yesterday + 3600, today));
  raw_.reset();
  openStore();
  // Yesterday's hours cover 20 + 10 minutes, so the 7200 seconds are cut to 1800. Today has only 5
  // recorded minutes, yet keeps its 7200, because the cap applies to past days only.
  EXPECT_EQ(real(fmt::format("SELECT secondsOnBattery FROM battery_day WHERE day = {}", yesterday)), 1800);
  EXPECT_EQ(real(fmt::format("SELECT secondsOnBattery FROM battery_day WHERE day = {}", today)), 7200);
}

TEST_F(HistoryStoreTest, ABuildAndATestRunThatStartTogetherAreTwoRuns) {
  const auto before = static_cast<std::size_t>(
      std::find(migrationNames().begin(), migrationNames().end(), "v33: build and test runs keyed by kind too") -
      migrationNames().begin());
  ASSERT_TRUE(migrateFile(file(), before, 0));
  exec(
      "INSERT INTO build_run (t, project, endT, tool, cpu, memory, kind, outcome, partial) VALUES (1772452800.5, "
      "'ombrelith', 1772452830, 'cmake', 250, 1024, 'build', NULL, 0)");
  raw_.reset();
  openStore();
  // These are lambdas and not stored results because the store changes between the checks; each
  // call queries it again.
  const auto builds = [&] {
    return store().builds(testing::unixDate(testing::testNoon), testing::unixDate(testing::testNoon + 60));
  };
  const auto tests = [&] {
    return store().tests(testing::unixDate(testing::testNoon), testing::unixDate(testing::testNoon + 60));
  };
  ASSERT_EQ(builds()->size(), 1u);  // kept through the migration
  // A copy, not a reference: the result of builds() is gone at the end of this statement. The copy
  // keeps the start and project, so the changes below leave kind as the only part of the key that
  // differs.
  core::BuildRun run = builds()->front();
  EXPECT_EQ(run.tool, "cmake");

  run.kind = core::BuildRun::Kind::test;
  run.tool = "ctest";
  run.outcome = core::TestOutcome::passed;
  ASSERT_TRUE(store().saveRun(run));
  ASSERT_EQ(builds()->size(), 1u);
  EXPECT_EQ(builds()->front().tool, "cmake");
  ASSERT_EQ(tests()->size(), 1u);
  // Compares the whole run, so each field that equality covers must come back from the database as
  // it was saved, including the half second in its start.
  EXPECT_EQ(tests()->front(), run);
  // A run of the same kind, start and project is still the same run.
  run.tool = "ctest -j3";
  ASSERT_TRUE(store().saveRun(run));
  ASSERT_EQ(tests()->size(), 1u);
  EXPECT_EQ(tests()->front().tool, "ctest -j3");
}

TEST(HistorySchema, BucketStartsAndCoveredSeconds) {
  using testing::unixDate;
  // Starts round down: a time on a boundary is its own start, -30 goes to -60 and not towards
  // zero, and 7199.9 stays in the hour from 3600 instead of rounding up to 7200.
  EXPECT_EQ(bucketStart(unixDate(59), Tier::minute), 0);
  EXPECT_EQ(bucketStart(unixDate(900), Tier::quarter), 900);
  EXPECT_EQ(bucketStart(unixDate(-30), Tier::minute), -60);
  EXPECT_EQ(bucketStart(unixDate(7199.9), Tier::hour), 3600);
  for (auto tier : {Tier::minute, Tier::quarter, Tier::hour})
    EXPECT_EQ(coveredSecondsExpression("s", tier), "s.seconds");
}

TEST_F(HistoryStoreTest, ADamagedFileIsMovedAsideWithItsCompanionsAndAFreshOneOpens) {
  // These bytes lack the SQLite header, so SQLite reports code 26, "not a database", which appears
  // in the log line below.
  folder_.write("history.sqlite", std::string(8192, '\x5a'));
  ombrelith::testing::LogCapture log("history", "store");
  // 2026-03-01 09:30:15 in Berlin.
  clock_.set(testing::unixDate(1'772'353'815));
  auto opened = SQLiteHistoryStore::open(
      file(), 365, [this] { return clock_.now(); }, core::LocalCalendar("Europe/Berlin"));
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ(log.count("History is damaged (26); moving it aside and starting fresh"), 1u);
  // The stamp in the name is local time in the calendar passed in: 09:30:15 in Berlin, where the
  // same instant gives 083015 in the UTC tests below. The old content must be intact under the new
  // name.
  EXPECT_EQ(folder_.read(folder_ / "history-damaged-2026-03-01T093015.sqlite"), std::string(8192, '\x5a'));
  EXPECT_TRUE((*opened)->record(testing::testSnapshot(testing::testNoon, 5)));
}

TEST_F(HistoryStoreTest, MovingAsideTakesEachCompanionThatExists) {
  folder_.write("history.sqlite", "db");
  folder_.write("history.sqlite-shm", "shm");
  // The content is not a database at all: moving aside works on files and never needs to open
  // them. The missing -wal companion is no error, and no empty one is made for it.
  ASSERT_TRUE(SQLiteHistoryStore::moveAside(file(), testing::unixDate(1'772'353'815), core::LocalCalendar("UTC")));
  EXPECT_EQ(folder_.read(folder_ / "history-damaged-2026-03-01T083015.sqlite"), "db");
  EXPECT_EQ(folder_.read(folder_ / "history-damaged-2026-03-01T083015.sqlite-shm"), "shm");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "history-damaged-2026-03-01T083015.sqlite-wal"));
  EXPECT_FALSE(std::filesystem::exists(file()));
}

// A copy of the same name from earlier (two damaged files within one
// second, or a clock that stands still) is never replaced: the next free
// number follows the stamp, for the database and its companions alike.
TEST_F(HistoryStoreTest, MovingAsideNeverReplacesAnEarlierCopy) {
  const auto at = testing::unixDate(1'772'353'815);
  folder_.write("history.sqlite", "first");
  folder_.write("history.sqlite-wal", "first log");
  ASSERT_TRUE(SQLiteHistoryStore::moveAside(file(), at, core::LocalCalendar("UTC")));
  // Only a log of the next name is left from before: that name is taken too.
  folder_.write("history-damaged-2026-03-01T083015-2.sqlite-shm", "stray");
  folder_.write("history.sqlite", "second");
  folder_.write("history.sqlite-wal", "second log");
  // The plain stamp is taken by the first copy and -2 by the stray companion alone, so database
  // and log both go to -3. A companion left under another database's name could be read as part of
  // it, which is why one taken name rules out the whole set.
  const auto moved = SQLiteHistoryStore::moveAside(file(), at, core::LocalCalendar("UTC"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, folder_ / "history-damaged-2026-03-01T083015-3.sqlite");
  EXPECT_EQ(folder_.read(folder_ / "history-damaged-2026-03-01T083015.sqlite"), "first");
  EXPECT_EQ(folder_.read(folder_ / "history-damaged-2026-03-01T083015.sqlite-wal"), "first log");
  EXPECT_EQ(folder_.read(folder_ / "history-damaged-2026-03-01T083015-2.sqlite-shm"), "stray");
  EXPECT_EQ(folder_.read(folder_ / "history-damaged-2026-03-01T083015-3.sqlite"), "second");
  EXPECT_EQ(folder_.read(folder_ / "history-damaged-2026-03-01T083015-3.sqlite-wal"), "second log");
  EXPECT_FALSE(std::filesystem::exists(file()));
}

// A file that a newer version wrote (it has applied a migration this
// version does not know, and its tables are shaped as that version has
// them) is never migrated or written: the app keeps it as it was under a
// "-newer-" name, says so once, and records into a fresh file. The other
// openers refuse it with a clear error.
TEST_F(HistoryStoreTest, AFileOfANewerVersionIsKeptAsItIsAndRecordingGoesOnInAFreshOne) {
  {
    // The reference is valid only until store_.reset() below, which closes the store so that the
    // file can be altered from outside.
    auto& written = openStore();
    ASSERT_TRUE(written.record(testing::testSnapshot(testing::testNoon, 5)));
    ASSERT_TRUE(written.flush());
    store_.reset();
  }
  {
    SQLite::Database db(file().string(), SQLite::OPEN_READWRITE);
    db.exec("INSERT INTO schema_migrations (name) VALUES ('v90_minute_figures_renamed')");
    db.exec("ALTER TABLE minute RENAME COLUMN cpuAvg TO cpuAverage");
    // Moves everything from the log into the main file and empties the log, so the bytes read next
    // are the complete database and comparing them later covers all of its content.
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  const auto newerBytes = folder_.read(file());

  // Both readOnly and create refuse with an error and leave the file in place. Only open, further
  // down, sets it aside and starts a new one.
  for (const bool reader : {false, true}) {
    auto refused = reader ? SQLiteHistoryStore::readOnly(file())
                          : SQLiteHistoryStore::create(file(), 365, [this] { return clock_.now(); });
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().describe().find("written by a newer version of Ombrelith"), std::string::npos)
        << refused.error().describe();
  }
  EXPECT_EQ(folder_.read(file()), newerBytes) << "refused untouched";

  ombrelith::testing::LogCapture log("history", "store");
  // Sets the instant that goes into the name of the kept copy, 08:30:15 in UTC.
  clock_.set(testing::unixDate(1'772'353'815));
  auto opened = SQLiteHistoryStore::open(
      file(), 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
  ASSERT_TRUE(opened) << opened.error().message;
  auto& fresh = **opened;
  EXPECT_EQ(log.count("History was written by a newer version of Ombrelith and can't be used by this one (it has "
                      "\"v90_minute_figures_renamed\"); keeping it as it is and starting fresh"),
            1u);
  const auto kept = folder_ / "history-newer-2026-03-01T083015.sqlite";
  EXPECT_EQ(folder_.read(kept), newerBytes) << "kept as it was";
  // Taking the notices also empties the list, so the second call below returns nothing and the app
  // can tell the user just once.
  const auto notices = fresh.takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, HistoryNotice::Kind::newerVersion);
  EXPECT_EQ(notices[0].keptCopy, kept);
  EXPECT_TRUE(fresh.takeNotices().empty()) << "told once";

  // Three records a minute apart, on the day after the one in the kept file, give the three
  // machine rows counted below. The earlier record must not be among them.
  for (int minute = 0; minute < 3; ++minute) {
    const double t = testing::testNoon + 86'400 + minute * 60.0;
    clock_.set(testing::unixDate(t));
    ASSERT_TRUE(fresh.record(testing::testSnapshot(t, 7)));
  }
  ASSERT_TRUE(fresh.flush());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute_machine"), 3);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM schema_migrations WHERE name = 'v90_minute_figures_renamed'"), 0);
  EXPECT_EQ(folder_.read(kept), newerBytes);
}

TEST_F(HistoryStoreTest, AnOpenFailureThatIsNotDamageMovesNothing) {
  std::filesystem::create_directories(file());  // a folder where the file should be
  auto opened = SQLiteHistoryStore::open(
      file(), 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().kind, core::StoreError::Kind::database);
  // The low byte of an extended SQLite code is the primary code, here 14, "cannot open". An
  // extended 526, for instance, is 2 * 256 + 14 and is masked to 14 as well.
  EXPECT_EQ(opened.error().code & 0xff, 14);
  EXPECT_TRUE(std::filesystem::is_directory(file()));
  // The folder in the way is still the only entry, so neither a moved copy nor a new database was
  // created beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

TEST_F(HistoryStoreTest, ReopeningKeepsRowsAndTheDefaultLocationIsInTheDataFolder) {
  store().record(testing::testSnapshot(testing::testNoon, 10));
  ASSERT_TRUE(store().flush());
  openStore();
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute"), 1);

  // The lookup of environment variables is passed in as a function, so the test can answer for
  // XDG_DATA_HOME without changing the environment of the process.
  const auto location = SQLiteHistoryStore::defaultFileURL([&](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_DATA_HOME") return (folder_ / "data").string();
    return std::nullopt;
  });
  ASSERT_TRUE(location);
  EXPECT_EQ(*location, folder_ / "data" / "Ombrelith" / "history.sqlite");
  // Naming it creates nothing: a reader that only looks leaves no trace.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "data"));
}

// The permission bits of a path, without the file type bits that st_mode also holds. A path that
// cannot be read fails the test, and the zeroed struct then gives mode 0.
mode_t schemaModeOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 0777;
}

TEST_F(HistoryStoreTest, TheFileAndItsFolderAreTheUsersAlone) {
  // With this mask, files and folders would by default come out as 0644 and 0755, readable by
  // others. The 0600 and 0700 checked below must therefore come from the store itself.
  const mode_t oldMask = ::umask(022);
  const auto folder = folder_ / "data" / "Ombrelith";
  const auto history = folder / "history.sqlite";
  auto open = [&] {
    return SQLiteHistoryStore::create(
        history, 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
  };
  {
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().message;
    ASSERT_TRUE((*opened)->record(testing::testSnapshot(testing::testNoon, 5)));
    ASSERT_TRUE((*opened)->flush());
    // Checked while the store is still open, because SQLite normally deletes the log and
    // shared-memory files when the last connection closes.
    for (std::string suffix : {"", "-wal", "-shm"}) EXPECT_EQ(schemaModeOf(history.string() + suffix), 0600u) << suffix;
    EXPECT_EQ(schemaModeOf(folder), 0700u);
  }
  // What an earlier version left open to others is narrowed on the next open.
  ::chmod(folder.c_str(), 0755);
  ::chmod(history.c_str(), 0644);
  // Written while no store is open, to stand for a companion file that already exists with wider
  // permissions when the next open finds it.
  folder_.write("data/Ombrelith/history.sqlite-shm", std::string(32768, '\0'));
  ::chmod((history.string() + "-shm").c_str(), 0644);
  {
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(schemaModeOf(folder), 0700u);
    for (std::string suffix : {"", "-shm"}) EXPECT_EQ(schemaModeOf(history.string() + suffix), 0600u) << suffix;
    EXPECT_EQ(schemaModeOf(folder_ / "data"), 0700u);  // made by the first open
  }
  ::umask(oldMask);
}

TEST_F(HistoryStoreTest, FileSizeCountsTheCompanionsAndMemoryCountsNothing) {
  store().record(testing::testSnapshot(testing::testNoon, 10));
  std::uint64_t expected = 0;
  for (std::string suffix : {"", "-wal", "-shm"}) {
    std::error_code error;
    // The overload with an error code reports a missing companion instead of throwing, and the
    // loop then leaves it out of the sum.
    const auto size = std::filesystem::file_size(file().string() + suffix, error);
    if (!error) expected += size;
  }
  EXPECT_GT(expected, 0u);
  EXPECT_EQ(store().fileSize(), expected);

  // Without a path the database lives in memory, so its size is 0, yet it takes records like any
  // other.
  auto memory = SQLiteHistoryStore::create(std::nullopt, 365, [this] { return clock_.now(); });
  ASSERT_TRUE(memory);
  EXPECT_EQ((*memory)->fileSize(), 0u);
  EXPECT_TRUE((*memory)->record(testing::testSnapshot(testing::testNoon, 10)));
}

TEST_F(HistoryStoreTest, RetentionBelowOneDayCountsAsOne) {
  // Zero and negative values are raised to 1 and not rejected, so a caller reads back the value in
  // force, not the one it passed.
  store().setRetentionDays(0);
  EXPECT_EQ(store().retentionDays(), 1);
  store().setRetentionDays(-5);
  EXPECT_EQ(store().retentionDays(), 1);
  store().setRetentionDays(90);
  EXPECT_EQ(store().retentionDays(), 90);
}

}  // namespace history_schema_tests
}  // namespace ombrelith::history
