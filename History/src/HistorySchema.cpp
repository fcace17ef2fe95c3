#include "History/HistorySchema.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "History/MinuteAccumulator.h"
#include "HistoryDatabase.h"

namespace ombrelith::history {

namespace {

using core::Metric;

// The stems of every metric, in Metric order; the schema adds them in the
// groups below.
constexpr std::array<std::string_view, 8> schemaFirstStems{"cpu",       "memory", "energy", "diskRead",
                                                           "diskWrite", "netIn",  "netOut", "gpu"};
constexpr std::array<std::string_view, 5> schemaSensorStems{"energyImpact", "cpuTemperature", "gpuTemperature",
                                                            "fanSpeed", "thermalPressure"};
constexpr std::array<std::string_view, 4> schemaBatteryStems{"batteryLevel", "memoryPressure", "swapUsed", "diskFree"};

// The minute and quarter columns that can never be missing.
bool schemaIsRequired(std::string_view stem) {
  return stem == "cpu" || stem == "memory" || stem == "diskRead" || stem == "diskWrite";
}

std::string schemaTierColumns() {
  std::string out = " (\n    t INTEGER NOT NULL,\n    app TEXT NOT NULL,\n    samples INTEGER NOT NULL,\n";
  for (auto stem : schemaFirstStems) {
    const char* required = schemaIsRequired(stem) ? " NOT NULL" : "";
    out += fmt::format("    {0}Avg REAL{1},\n    {0}Max REAL{1},\n", stem, required);
  }
  out += "    PRIMARY KEY (t, app)\n) WITHOUT ROWID;";
  return out;
}

void schemaAddPairs(SQLite::Database& db, std::initializer_list<std::string_view> tables,
                    std::initializer_list<std::string_view> stems) {
  for (auto table : tables)
    for (auto stem : stems) {
      db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {}Avg REAL", table, stem));
      db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {}Max REAL", table, stem));
    }
}

// The hour table's columns in their physical order, as the migrations up to
// "v25" left them.
std::string schemaHourColumns() {
  std::vector<std::string> pieces{"t INTEGER NOT NULL", "app TEXT NOT NULL", "samples INTEGER NOT NULL"};
  auto pair = [&](std::string_view stem) { pieces.push_back(fmt::format("{0}Avg REAL, {0}Max REAL", stem)); };
  for (auto stem : schemaFirstStems) pair(stem);
  for (auto stem : schemaSensorStems) pair(stem);
  for (auto stem : schemaBatteryStems) pair(stem);
  pair("onBattery");
  pieces.emplace_back("minutes INTEGER");
  for (std::string_view stem : {"powerDraw", "batteryTempCharging", "batteryTempInUse"}) pair(stem);
  return fmt::format("{}", fmt::join(pieces, ",\n    "));
}

// The start of the UTC day holding `t`, in SQL over an expression of whole
// seconds (also before 1970).
std::string schemaDayOf(std::string_view t) { return fmt::format("({0} - ((({0} % 86400) + 86400) % 86400))", t); }

// The metrics whose daily sums a table keeps: every one, as the daily sums
// were first made, or the apps' own once the machine's figures moved out.
std::vector<Metric> schemaSummed(bool appMetricsOnly) {
  std::vector<Metric> out;
  for (auto metric : core::allCases<Metric>())
    if (!appMetricsOnly || !isMachineOnly(metric)) out.push_back(metric);
  return out;
}

// What the sums of rows weigh each row's average by. They were first made
// by its snapshots; once rows keep the seconds they cover (`covered`), each
// sum is the rows' amount, average × the seconds that reported it, and the
// sums keep the rows' seconds beside the samples.
std::string schemaWeight(Metric metric, bool covered, std::string_view alias = "") {
  if (covered) return metricSecondsExpression(alias, metric);
  return alias.empty() ? std::string("samples") : fmt::format("{}.samples", alias);
}

// The sums' count columns: "samples" and, with covered seconds, "seconds".
std::string schemaCounts(bool covered) { return covered ? "samples, seconds" : "samples"; }

// The same summed over rows: "SUM(samples)" and "SUM(seconds)".
std::string schemaCountSums(bool covered) { return covered ? "SUM(samples), SUM(seconds)" : "SUM(samples)"; }

// The statements that make the daily sums of one app and day again from its
// hour rows: none when the day has no rows left.
std::string schemaRedoDay(const std::vector<Metric>& metrics, bool covered, std::string_view row,
                          std::string_view sums = "app_day", std::string_view rows = "hour",
                          std::string_view except = "") {
  const auto app = fmt::format("{}.app", row);
  const auto day = schemaDayOf(fmt::format("{}.t", row));
  std::vector<std::string> columns;
  std::vector<std::string> metricSums;
  for (auto metric : metrics) {
    columns.push_back(fmt::format("{}Sum", columnStem(metric)));
    metricSums.push_back(fmt::format("SUM({}Avg * {})", columnStem(metric), schemaWeight(metric, covered)));
  }
  return fmt::format(
      "    DELETE FROM {4} WHERE app = {0} AND day = {1};\n"
      "    INSERT INTO {4} (app, day, {7}, {2})\n"
      "    SELECT app, {1}, {8}, {3} FROM {5}\n"
      "    WHERE app = {0} AND t >= {1} AND t < {1} + 86400{6} GROUP BY app;\n",
      app, day, fmt::join(columns, ", "), fmt::join(metricSums, ", "), sums, rows, except, schemaCounts(covered),
      schemaCountSums(covered));
}

// The triggers that keep the daily sums of the quarter rows. Quarters are
// written a few hundred at a time every quarter hour, so an added row adds
// itself to its day instead of summing the day again; a row about to be
// replaced is taken out first by summing its day without it.
std::string schemaQuarterDayTriggers(const std::vector<Metric>& metrics, bool covered) {
  std::vector<std::string> columns;
  std::vector<std::string> added;
  std::vector<std::string> merged;
  for (auto metric : metrics) {
    const auto column = fmt::format("{}Sum", columnStem(metric));
    columns.push_back(column);
    added.push_back(fmt::format("NEW.{}Avg * {}", columnStem(metric), schemaWeight(metric, covered, "NEW")));
    merged.push_back(fmt::format("{0} = COALESCE({0} + excluded.{0}, {0}, excluded.{0})", column));
  }
  return fmt::format(
      "CREATE TRIGGER quarter_day_replace BEFORE INSERT ON quarter\n"
      "WHEN EXISTS (SELECT 1 FROM quarter WHERE t = NEW.t AND app = NEW.app) BEGIN\n{0}END;\n"
      "CREATE TRIGGER quarter_day_insert AFTER INSERT ON quarter BEGIN\n"
      "    INSERT INTO quarter_day (app, day, {8}, {1})\n"
      "    VALUES (NEW.app, {2}, {9}, {3})\n"
      "    ON CONFLICT (app, day) DO UPDATE SET {10}, {4};\nEND;\n"
      "CREATE TRIGGER quarter_day_delete AFTER DELETE ON quarter\n"
      "WHEN EXISTS (SELECT 1 FROM quarter_day WHERE app = OLD.app AND day = {5}) BEGIN\n{6}END;\n"
      "CREATE TRIGGER quarter_day_update AFTER UPDATE ON quarter BEGIN\n{6}{7}END;",
      schemaRedoDay(metrics, covered, "NEW", "quarter_day", "quarter", " AND t != NEW.t"), fmt::join(columns, ", "),
      schemaDayOf("NEW.t"), fmt::join(added, ", "), fmt::join(merged, ", "), schemaDayOf("OLD.t"),
      schemaRedoDay(metrics, covered, "OLD", "quarter_day", "quarter"),
      schemaRedoDay(metrics, covered, "NEW", "quarter_day", "quarter"), schemaCounts(covered),
      covered ? "NEW.samples, NEW.seconds" : "NEW.samples",
      covered ? "samples = samples + excluded.samples, seconds = seconds + excluded.seconds"
              : "samples = samples + excluded.samples");
}

// The daily sums of the rows of `rows` into `sums` (made here), as
// app_day has them for the hours: the table and its filling.
std::string schemaDailySumsTable(std::string_view sums, std::string_view rows, std::string_view appType, bool covered,
                                 const std::vector<Metric>& metrics) {
  std::vector<std::string> columns;
  std::vector<std::string> definitions;
  std::vector<std::string> metricSums;
  for (auto metric : metrics) {
    const auto column = fmt::format("{}Sum", columnStem(metric));
    columns.push_back(column);
    definitions.push_back(column + " REAL");
    metricSums.push_back(fmt::format("SUM({}Avg * {})", columnStem(metric), schemaWeight(metric, covered)));
  }
  return fmt::format(
      "CREATE TABLE {4} (\n    app {6} NOT NULL,\n    day INTEGER NOT NULL,\n"
      "    samples INTEGER NOT NULL,\n{7}    {0},\n    PRIMARY KEY (app, day)\n) WITHOUT ROWID;\n"
      "INSERT INTO {4} (app, day, {8}, {1})\n"
      "SELECT app, {2} AS d, {9}, {3} FROM {5} GROUP BY app, d;\n",
      fmt::join(definitions, ",\n    "), fmt::join(columns, ", "), schemaDayOf("t"), fmt::join(metricSums, ", "), sums,
      rows, appType, covered ? "    seconds REAL NOT NULL,\n" : "", schemaCounts(covered), schemaCountSums(covered));
}

// The daily sums of the quarter rows, as the hour rows have them, and
// their triggers.
std::string schemaQuarterDailySums() {
  const auto metrics = schemaSummed(false);
  return schemaDailySumsTable("quarter_day", "quarter", "INTEGER", false, metrics) +
         schemaQuarterDayTriggers(metrics, false);
}

// The statements that sum the minute rows of one app and 900 s block again
// into its block sums (none when the block has no rows left), for the block
// and app of `row` when `condition` holds and the block is among the summed
// ones.
std::string schemaRedoMinuteBlock(const std::vector<Metric>& metrics, bool covered, std::string_view row,
                                  std::string_view condition = "") {
  const auto block = fmt::format("{}.{}", row, detail::minuteBlockOf);
  const auto app = fmt::format("{}.app", row);
  std::vector<std::string> columns;
  std::vector<std::string> metricSums;
  for (auto metric : metrics) {
    columns.push_back(fmt::format("{}Sum", columnStem(metric)));
    metricSums.push_back(fmt::format("SUM({}Avg * {})", columnStem(metric), schemaWeight(metric, covered)));
  }
  const auto summed = fmt::format(" AND {} <= (SELECT MAX(block) FROM minute_block_sum)", block);
  return fmt::format(
      "    DELETE FROM minute_block_sum WHERE block = {0} AND app = {1}{4};\n"
      "    INSERT INTO minute_block_sum (block, app, {7}, {2})\n"
      "    SELECT {5}, app, {8}, {3} FROM minute\n"
      "    WHERE {5} = {0} AND app = {1}{4}{6} GROUP BY {5}, app;\n",
      block, app, fmt::join(columns, ", "), fmt::join(metricSums, ", "), condition, detail::minuteBlockOf, summed,
      schemaCounts(covered), schemaCountSums(covered));
}

// The per-block sums of the minute rows: the statement that adds them for
// the blocks after ?1 and before ?2 (which have none yet).
std::string schemaMinuteBlockFill(bool covered) {
  const auto metrics = schemaSummed(true);
  std::vector<std::string> columns;
  std::vector<std::string> sums;
  for (auto metric : metrics) {
    columns.push_back(fmt::format("{}Sum", columnStem(metric)));
    sums.push_back(fmt::format("SUM({}Avg * {})", columnStem(metric), schemaWeight(metric, covered)));
  }
  return fmt::format(
      "INSERT INTO minute_block_sum (block, app, {3}, {0})\n"
      "SELECT {2}, app, {4}, {1} FROM minute WHERE {2} > ?1 AND {2} < ?2 GROUP BY {2}, app",
      fmt::join(columns, ", "), fmt::join(sums, ", "), detail::minuteBlockOf, schemaCounts(covered),
      schemaCountSums(covered));
}

// Per app and 900 s block of the minute rows (the block as the minute index
// names it), the samples and every app metric's sum of average × samples
// (NULL when no row reported the metric), so rankings over a day of minutes
// add up about a hundred blocks per app instead of every minute. Every
// block up to the newest one here is summed whole; the blocks after it are
// read from the minutes. The minute write sums each block once it is over
// and sums a summed block again when it writes into it; retention removes
// the sums of the blocks it empties and sums a block it cuts in two again;
// erasing empties both. A trigger on every added or removed row instead
// cost the minute write a third more (and retention's hourly delete of a
// few tens of thousands of rows as much again); the trigger on changed
// rows costs nothing on that path and keeps a summed block equal to its
// rows when anything else changes them. It goes with the minute table: a
// rebuild of that table must make it again.
std::string schemaMinuteBlockSums(bool covered) {
  const auto metrics = schemaSummed(true);
  std::vector<std::string> definitions;
  for (auto metric : metrics) definitions.push_back(fmt::format("{}Sum REAL", columnStem(metric)));
  const auto block = detail::minuteBlockOf;
  return fmt::format(
      "CREATE TABLE minute_block_sum (\n    block INTEGER NOT NULL,\n    app INTEGER NOT NULL,\n"
      "    samples INTEGER NOT NULL,\n{3}    {0},\n    PRIMARY KEY (block, app)\n) WITHOUT ROWID;\n"
      "CREATE TRIGGER minute_block_sum_update AFTER UPDATE ON minute BEGIN\n{1}{2}END;",
      fmt::join(definitions, ",\n    "),
      schemaRedoMinuteBlock(metrics, covered, "OLD",
                            fmt::format(" AND (OLD.{0} != NEW.{0} OR OLD.app != NEW.app)", block)),
      schemaRedoMinuteBlock(metrics, covered, "NEW"), covered ? "    seconds REAL NOT NULL,\n" : "");
}

// The columns of a table in their physical order, as "name type [NOT
// NULL]", with the app column as an integer key.
std::vector<std::string> schemaIntegerKeyedColumns(SQLite::Database& db, std::string_view table) {
  std::vector<std::string> out;
  SQLite::Statement columns(db, fmt::format("PRAGMA table_info({})", table));
  while (columns.executeStep()) {
    const auto name = columns.getColumn(1).getString();
    if (name == "app") {
      out.emplace_back("app INTEGER NOT NULL");
    } else {
      out.push_back(fmt::format("{} {}{}", name, columns.getColumn(2).getString(),
                                columns.getColumn(3).getInt() ? " NOT NULL" : ""));
    }
  }
  return out;
}

// Copies a tier table into one keyed by the app's integer (the whole
// machine as 0), every other column and row as it was.
void schemaRekey(SQLite::Database& db, std::string_view table, std::string_view key) {
  std::vector<std::string> names;
  std::vector<std::string> selected;
  for (const auto& column : schemaIntegerKeyedColumns(db, table)) {
    const auto name = column.substr(0, column.find(' '));
    names.push_back(name);
    selected.push_back(name == "app" ? fmt::format("CASE WHEN old.app = '{}' THEN {} ELSE k.id END",
                                                   MinuteAccumulator::wholeMachine, detail::wholeMachineKey)
                                     : "old." + name);
  }
  db.exec(
      fmt::format("CREATE TABLE {0}_keyed (\n    {1},\n    PRIMARY KEY ({2})\n) WITHOUT ROWID;\n"
                  "INSERT INTO {0}_keyed ({3})\nSELECT {4} FROM {0} AS old LEFT JOIN app AS k ON k.app_id = old.app;\n"
                  "DROP TABLE {0};\nALTER TABLE {0}_keyed RENAME TO {0};",
                  table, fmt::join(schemaIntegerKeyedColumns(db, table), ",\n    "), key, fmt::join(names, ", "),
                  fmt::join(selected, ", ")));
}

// The daily sums' triggers on the hour rows.
std::string schemaDailySumTriggers(const std::vector<Metric>& metrics, bool covered) {
  return fmt::format(
      "CREATE TRIGGER hour_app_day_insert AFTER INSERT ON hour BEGIN\n{0}END;\n"
      "CREATE TRIGGER hour_app_day_delete AFTER DELETE ON hour\n"
      "WHEN EXISTS (SELECT 1 FROM app_day WHERE app = OLD.app AND day = {2}) BEGIN\n{1}END;\n"
      "CREATE TRIGGER hour_app_day_update AFTER UPDATE ON hour BEGIN\n{1}{0}END;",
      schemaRedoDay(metrics, covered, "NEW"), schemaRedoDay(metrics, covered, "OLD"), schemaDayOf("OLD.t"));
}

// The machine-only metrics' column names with a suffix ("Avg" and "Max"
// pairs, or "Sum").
std::vector<std::string> schemaMachineOnlyColumns(bool sums) {
  std::vector<std::string> out;
  for (auto metric : core::allCases<Metric>()) {
    if (!isMachineOnly(metric)) continue;
    if (sums) {
      out.push_back(fmt::format("{}Sum", columnStem(metric)));
    } else {
      out.push_back(fmt::format("{}Avg", columnStem(metric)));
      out.push_back(fmt::format("{}Max", columnStem(metric)));
    }
  }
  return out;
}

// Copies a table into one without the `dropped` columns, every other
// column and row as it was (its indexes and triggers go with the old one).
void schemaNarrow(SQLite::Database& db, std::string_view table, std::string_view key,
                  const std::vector<std::string>& dropped) {
  std::vector<std::string> definitions;
  std::vector<std::string> names;
  SQLite::Statement columns(db, fmt::format("PRAGMA table_info({})", table));
  while (columns.executeStep()) {
    const auto name = columns.getColumn(1).getString();
    if (std::find(dropped.begin(), dropped.end(), name) != dropped.end()) continue;
    definitions.push_back(fmt::format("{} {}{}", name, columns.getColumn(2).getString(),
                                      columns.getColumn(3).getInt() ? " NOT NULL" : ""));
    names.push_back(name);
  }
  columns.reset();
  db.exec(fmt::format(
      "CREATE TABLE {0}_narrow (\n    {1},\n    PRIMARY KEY ({2})\n) WITHOUT ROWID;\n"
      "INSERT INTO {0}_narrow ({3}) SELECT {3} FROM {0};\nDROP TABLE {0};\nALTER TABLE {0}_narrow RENAME TO {0};",
      table, fmt::join(definitions, ",\n    "), key, fmt::join(names, ", ")));
}

// The whole machine's own rows of a tier: its samples, covered minutes
// (quarters and hours) and the machine-only pairs, copied from its rows in
// the tier table.
void schemaMachineTable(SQLite::Database& db, Tier tier) {
  const auto table = tableName(tier);
  const auto pairs = schemaMachineOnlyColumns(false);
  std::vector<std::string> definitions{"t INTEGER PRIMARY KEY", "samples INTEGER NOT NULL"};
  std::vector<std::string> names{"t", "samples"};
  if (tier != Tier::minute) {
    definitions.emplace_back("minutes INTEGER");
    names.emplace_back("minutes");
  }
  for (const auto& column : pairs) {
    definitions.push_back(column + " REAL");
    names.push_back(column);
  }
  db.exec(fmt::format("CREATE TABLE {} (\n    {}\n);", machineTableName(tier), fmt::join(definitions, ",\n    ")));
  SQLite::Statement fill(db, fmt::format("INSERT INTO {0} ({1}) SELECT {1} FROM {2} WHERE app = ?",
                                         machineTableName(tier), fmt::join(names, ", "), table));
  detail::bindAll(fill, detail::wholeMachineKey);
  fill.exec();
}

// The seconds the whole machine's row of a tier bucket covered, for a row
// written before rows kept them, under the alias `row` (the machine's row in
// the tier table or its own table). Such rows weighed every snapshot of a
// bucket alike, so only their count and covered minutes are known:
// - a minute took its covered minutes as a quarter whose minutes were gone
//   estimates them, one per three snapshots with a started one whole: any
//   minute with a snapshot is whole, the 60 s every reader gave a minute row
//   and the minute its quarter counted. Its snapshots cannot tell the tick
//   apart (three 20 s ticks, six 10 s ones, the last two before a sleep),
//   and a smaller estimate would take from the minutes time that the
//   quarters and hours above them still hold: an upgrade changes no total.
// - a quarter or an hour took its covered minutes (counted or estimated when
//   they were added) × 60, the weight every reader already gave it.
std::string schemaOldMachineSeconds(Tier tier, std::string_view row, bool hasMinutes) {
  if (tier == Tier::minute) return fmt::format("(60.0 * MIN(1, ({}.samples + 2) / 3))", row);
  const std::int64_t whole = tierSeconds(tier) / 60;
  if (!hasMinutes) return fmt::format("{}.0", tierSeconds(tier));
  return fmt::format("(60.0 * MIN({1}, MAX(0, COALESCE({0}.minutes, {1}))))", row, whole);
}

// The seconds any row of the tier written before rows kept them covered,
// under the alias `row` in `table`: an app's share of its bucket's seconds
// by its snapshots (every snapshot of an old bucket weighed the same, so an
// app in a third of them had a third of the time), which gives the machine
// all of them. A row whose bucket has no machine row is taken as the
// machine's would be, from its own snapshots and covered minutes.
std::string schemaOldRowSeconds(Tier tier, std::string_view row, std::string_view table, bool hasMinutes) {
  const auto machine = schemaOldMachineSeconds(tier, "m", hasMinutes);
  return fmt::format(
      "COALESCE((SELECT MIN({0}, {1}.samples * {0} / MAX(1, m.samples)) FROM {2} AS m WHERE m.t = {1}.t AND m.app = "
      "{3}), {4})",
      machine, row, table, detail::wholeMachineKey, schemaOldMachineSeconds(tier, row, hasMinutes));
}

// Every tier row keeps the seconds it covers (and a metric that may be
// missing the seconds that reported it), and the sums of rows (daily and per
// block) keep the rows' amounts, average × those seconds, beside them.
void schemaCoveredSeconds(SQLite::Database& db) {
  // The sums are made again from the rows below; their triggers must not
  // run for every row given its seconds.
  db.exec(
      "DROP TRIGGER minute_block_sum_update;\nDROP TRIGGER hour_app_day_insert;\nDROP TRIGGER hour_app_day_delete;\n"
      "DROP TRIGGER hour_app_day_update;\nDROP TRIGGER quarter_day_replace;\nDROP TRIGGER quarter_day_insert;\n"
      "DROP TRIGGER quarter_day_delete;\nDROP TRIGGER quarter_day_update;\n"
      "DROP TABLE minute_block_sum;\nDROP TABLE app_day;\nDROP TABLE quarter_day;");
  for (auto tier : {Tier::minute, Tier::quarter, Tier::hour}) {
    const auto table = tableName(tier);
    const auto machine = machineTableName(tier);
    db.exec(fmt::format(
        "ALTER TABLE {0} ADD COLUMN seconds REAL NOT NULL DEFAULT 0;\n"
        "ALTER TABLE {1} ADD COLUMN seconds REAL NOT NULL DEFAULT 0;\n"
        "UPDATE {1} SET seconds = {2};\n"
        "UPDATE {0} SET seconds = {3};",
        table, machine, schemaOldMachineSeconds(tier, machine, true), schemaOldRowSeconds(tier, table, table, true)));
    // Rows written so far give a metric no seconds of its own: it covered
    // the row's, as every reader took it.
    for (auto metric : core::allCases<Metric>())
      if (keepsOwnSeconds(metric))
        db.exec(fmt::format("ALTER TABLE {} ADD COLUMN {}Seconds REAL", isMachineOnly(metric) ? machine : table,
                            columnStem(metric)));
  }
  const auto metrics = schemaSummed(true);
  db.exec(schemaDailySumsTable("app_day", "hour", "INTEGER", true, metrics) + schemaDailySumTriggers(metrics, true) +
          "\n" + schemaDailySumsTable("quarter_day", "quarter", "INTEGER", true, metrics) +
          schemaQuarterDayTriggers(metrics, true) + "\n" + schemaMinuteBlockSums(true));
  // Every block before the newest one, as when the block sums were made.
  SQLite::Statement newest(db, fmt::format("SELECT MAX({}) FROM minute", detail::minuteBlockOf));
  newest.executeStep();
  if (newest.getColumn(0).isNull()) return;
  const std::int64_t until = newest.getColumn(0).getInt64();
  newest.reset();
  SQLite::Statement fill(db, schemaMinuteBlockFill(true));
  detail::bindAll(fill, std::numeric_limits<std::int64_t>::min(), until);
  fill.exec();
}

struct SchemaMigration {
  std::string_view name;
  std::function<void(SQLite::Database&, std::int64_t todayStart)> body;
};

const std::vector<SchemaMigration>& schemaMigrations() {
  static const std::vector<SchemaMigration> list{
      {"v1: tiers, apps, alerts",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE app (\n    id TEXT PRIMARY KEY NOT NULL,\n    name TEXT NOT NULL,\n    bundleID TEXT,\n"
             "    iconKey TEXT NOT NULL,\n    kind TEXT NOT NULL\n);");
         const auto columns = schemaTierColumns();
         db.exec("CREATE TABLE minute" + columns);
         db.exec("CREATE TABLE quarter" + columns);
         db.exec(
             "CREATE TABLE alert_state (\n    appID TEXT NOT NULL,\n    rule TEXT NOT NULL,\n"
             "    lastFired REAL NOT NULL,\n    PRIMARY KEY (appID, rule)\n) WITHOUT ROWID;\n"
             "CREATE TABLE alert_log (\n    id TEXT NOT NULL UNIQUE,\n    rule TEXT NOT NULL,\n"
             "    appID TEXT NOT NULL,\n    appName TEXT NOT NULL,\n    appBundleID TEXT,\n"
             "    appIconKey TEXT NOT NULL,\n    appKind TEXT NOT NULL,\n    firedAt REAL NOT NULL,\n"
             "    title TEXT NOT NULL,\n    body TEXT NOT NULL\n);\n"
             "CREATE INDEX alert_log_firedAt ON alert_log (firedAt);");
       }},
      {"v2: energy impact, sensors, battery days",
       [](SQLite::Database& db, std::int64_t) {
         schemaAddPairs(db, {"minute", "quarter"},
                        {"energyImpact", "cpuTemperature", "gpuTemperature", "fanSpeed", "thermalPressure"});
         db.exec(
             "CREATE TABLE battery_day (\n    day INTEGER PRIMARY KEY NOT NULL,\n    maxCapacity REAL,\n"
             "    cycles INTEGER,\n    secondsOnBattery REAL NOT NULL DEFAULT 0\n);");
       }},
      {"v3: app series indexes",
       [](SQLite::Database& db, std::int64_t) {
         for (std::string_view table : {"minute", "quarter"})
           db.exec(fmt::format("CREATE INDEX {0}_app_t ON {0} (app, t)", table));
       }},
      {"v4: hour tier",
       [](SQLite::Database& db, std::int64_t) {
         std::vector<std::string> pairs;
         for (auto stem : schemaFirstStems) pairs.push_back(fmt::format("{0}Avg REAL, {0}Max REAL", stem));
         for (auto stem : schemaSensorStems) pairs.push_back(fmt::format("{0}Avg REAL, {0}Max REAL", stem));
         db.exec(fmt::format(
             "CREATE TABLE hour (\n    t INTEGER NOT NULL,\n    app TEXT NOT NULL,\n    samples INTEGER NOT NULL,\n"
             "    {},\n    PRIMARY KEY (t, app)\n) WITHOUT ROWID;\nCREATE INDEX hour_app_t ON hour (app, t);",
             fmt::join(pairs, ",\n    ")));
       }},
      {"v5: device batteries",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE device_battery (\n    device TEXT NOT NULL,\n    t INTEGER NOT NULL,\n"
             "    name TEXT NOT NULL,\n    kind TEXT NOT NULL,\n    percent REAL NOT NULL,\n"
             "    PRIMARY KEY (device, t)\n) WITHOUT ROWID;\nCREATE INDEX device_battery_t ON device_battery (t);");
       }},
      {"v6: battery, pressure, swap, free space",
       [](SQLite::Database& db, std::int64_t) {
         schemaAddPairs(db, {"minute", "quarter", "hour"}, {"batteryLevel", "memoryPressure", "swapUsed", "diskFree"});
       }},
      {"v7: sleep and wake",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE power_event (\n    t REAL NOT NULL,\n    kind TEXT NOT NULL,\n    reason TEXT,\n"
             "    PRIMARY KEY (t, kind)\n) WITHOUT ROWID;");
       }},
      {"v8: time in front",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE focus (\n    start REAL PRIMARY KEY NOT NULL,\n    end REAL NOT NULL,\n"
             "    app TEXT NOT NULL\n) WITHOUT ROWID;\nCREATE INDEX focus_end ON focus (end);");
       }},
      {"v9: on battery",
       [](SQLite::Database& db, std::int64_t) {
         schemaAddPairs(db, {"minute", "quarter", "hour"}, {"onBattery"});
       }},
      {"v10: covered minutes",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "ALTER TABLE quarter ADD COLUMN minutes INTEGER;\n"
             "ALTER TABLE hour ADD COLUMN minutes INTEGER;\n"
             "UPDATE quarter SET minutes = (\n"
             "    SELECT COUNT(*) FROM minute AS m WHERE m.app = quarter.app AND m.t >= quarter.t AND m.t < quarter.t "
             "+ 900\n"
             ");\n"
             "UPDATE quarter SET minutes = MIN(15, (samples + 2) / 3) WHERE minutes = 0;\n"
             "UPDATE hour SET minutes = (\n"
             "    SELECT SUM(q.minutes) FROM quarter AS q WHERE q.app = hour.app AND q.t >= hour.t AND q.t < hour.t + "
             "3600\n"
             ");\n"
             "UPDATE hour SET minutes = MIN(60, (samples + 2) / 3) WHERE minutes IS NULL OR minutes = 0;");
       }},
      {"v11: alert levels",
       [](SQLite::Database& db, std::int64_t) { db.exec("ALTER TABLE alert_state ADD COLUMN level REAL"); }},
      {"v12: time on battery within sampled time",
       [](SQLite::Database& db, std::int64_t todayStart) {
         SQLite::Statement cap(
             db,
             "UPDATE battery_day SET secondsOnBattery = MIN(secondsOnBattery, 60 * (\n"
             "    SELECT SUM(h.minutes) FROM hour AS h WHERE h.app = '*' AND h.t >= battery_day.day AND h.t < "
             "battery_day.day + 86400\n"
             "))\n"
             "WHERE day < ? AND EXISTS (\n"
             "    SELECT 1 FROM hour AS h WHERE h.app = '*' AND h.minutes IS NOT NULL AND h.t >= battery_day.day AND "
             "h.t < battery_day.day + 86400\n"
             ")");
         detail::bindAll(cap, todayStart);
         cap.exec();
       }},
      {"v13: agent usage",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE agent_usage (\n    t INTEGER NOT NULL,\n    agent TEXT NOT NULL,\n"
             "    project TEXT NOT NULL,\n    minutes INTEGER NOT NULL,\n    cpu REAL NOT NULL,\n"
             "    memory INTEGER NOT NULL,\n    PRIMARY KEY (t, agent, project)\n) WITHOUT ROWID;");
       }},
      {"v14: build runs",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE build_run (\n    t REAL NOT NULL,\n    project TEXT NOT NULL,\n    endT REAL NOT NULL,\n"
             "    tool TEXT NOT NULL,\n    cpu REAL NOT NULL,\n    memory INTEGER NOT NULL,\n"
             "    PRIMARY KEY (t, project)\n) WITHOUT ROWID;");
       }},
      {"v15: app launches",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE app_launch (\n    t REAL NOT NULL,\n    app TEXT NOT NULL,\n    name TEXT NOT NULL,\n"
             "    seconds REAL NOT NULL,\n    PRIMARY KEY (t, app)\n) WITHOUT ROWID;");
       }},
      {"v16: network changes and Wi-Fi",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE network_change (\n    t REAL PRIMARY KEY NOT NULL,\n    kind TEXT NOT NULL,\n"
             "    interface TEXT\n) WITHOUT ROWID;\n"
             "CREATE TABLE wifi_minute (\n    t INTEGER PRIMARY KEY NOT NULL,\n    rssi INTEGER NOT NULL,\n"
             "    noise INTEGER NOT NULL,\n    rate REAL NOT NULL,\n    channel INTEGER\n) WITHOUT ROWID;");
       }},
      {"v17: desk",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE desk_sample (\n    t INTEGER PRIMARY KEY NOT NULL,\n    displays INTEGER NOT NULL,\n"
             "    width INTEGER NOT NULL,\n    height INTEGER NOT NULL,\n    lid INTEGER\n) WITHOUT ROWID;");
       }},
      {"v18: notes",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE note (\n    id TEXT PRIMARY KEY NOT NULL,\n    t INTEGER NOT NULL,\n"
             "    text TEXT NOT NULL\n) WITHOUT ROWID;\nCREATE INDEX note_t ON note (t);");
       }},
      {"v19: power draw",
       [](SQLite::Database& db, std::int64_t) {
         schemaAddPairs(db, {"minute", "quarter", "hour"}, {"powerDraw"});
       }},
      {"v20: sensor changes",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE sensor_change (\n    t REAL PRIMARY KEY NOT NULL,\n    active TEXT NOT NULL\n) WITHOUT "
             "ROWID;");
       }},
      {"v21: battery temperature",
       [](SQLite::Database& db, std::int64_t) {
         schemaAddPairs(db, {"minute", "quarter", "hour"}, {"batteryTempCharging", "batteryTempInUse"});
       }},
      {"v22: charger use",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE charger_use (\n    day INTEGER NOT NULL,\n    watts INTEGER NOT NULL,\n"
             "    band INTEGER NOT NULL,\n    warm INTEGER NOT NULL,\n    busy INTEGER NOT NULL,\n"
             "    seconds REAL NOT NULL,\n    gained REAL NOT NULL,\n    deliveredWattSeconds REAL NOT NULL,\n"
             "    deliveredSeconds REAL NOT NULL,\n    peakWatts REAL,\n"
             "    PRIMARY KEY (day, watts, band, warm, busy)\n) WITHOUT ROWID;");
       }},
      {"v23: test runs",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "ALTER TABLE build_run ADD COLUMN kind TEXT NOT NULL DEFAULT 'build';\n"
             "ALTER TABLE build_run ADD COLUMN outcome TEXT;\n"
             "ALTER TABLE build_run ADD COLUMN partial INTEGER NOT NULL DEFAULT 0;");
       }},
      {"v25: notification events",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE notification_event (\n    t REAL NOT NULL,\n    app TEXT NOT NULL,\n"
             "    PRIMARY KEY (t, app)\n) WITHOUT ROWID;");
       }},
      // Series read one app's hours: keyed by app first, those rows lie
      // together instead of one per page of every app's hour. Reads over a
      // span of every app go through the index on t.
      {"v26: hour rows kept by app",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             fmt::format("CREATE TABLE hour_by_app (\n    {},\n    PRIMARY KEY (app, t)\n) WITHOUT ROWID;\n"
                         "INSERT INTO hour_by_app SELECT * FROM hour ORDER BY app, t;\n"
                         "DROP TABLE hour;\n"
                         "ALTER TABLE hour_by_app RENAME TO hour;\n"
                         "CREATE INDEX hour_t ON hour (t);",
                         schemaHourColumns()));
       }},
      // Per app and UTC day, the samples and every metric's sum of average ×
      // samples over the day's hour rows (NULL when no row reported the
      // metric), so rankings over months add up days instead of hours.
      // Triggers keep it equal to the hour rows whatever writes them; a
      // deleted row whose day is already gone from it is skipped, so a
      // large delete removes whole days here first and stays cheap.
      {"v27: daily sums of the hour rows",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(schemaDailySumsTable("app_day", "hour", "TEXT", false, schemaSummed(false)) +
                 schemaDailySumTriggers(schemaSummed(false), false));
       }},
      // Apps by a small integer instead of their text id in every tier row
      // and index entry; the text id and the identity live once in the app
      // table. The whole machine is key 0 and has no app row. An app a tier
      // row names without an identity gets a key with no name, so it stays
      // out of the rankings as before.
      {"v28: integer app keys",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "ALTER TABLE app RENAME TO app_text;\n"
             "CREATE TABLE app (\n    id INTEGER PRIMARY KEY,\n    app_id TEXT NOT NULL UNIQUE,\n    name TEXT,\n"
             "    bundleID TEXT,\n    iconKey TEXT,\n    kind TEXT\n);\n"
             "INSERT INTO app (app_id, name, bundleID, iconKey, kind)\n"
             "SELECT id, name, bundleID, iconKey, kind FROM app_text ORDER BY id;\n"
             "DROP TABLE app_text;");
         SQLite::Statement orphans(db,
                                   "INSERT OR IGNORE INTO app (app_id)\n"
                                   "SELECT app FROM (SELECT app FROM minute UNION SELECT app FROM quarter\n"
                                   "                 UNION SELECT app FROM hour UNION SELECT app FROM app_day)\n"
                                   "WHERE app != ? ORDER BY app");
         detail::bindAll(orphans, std::string(MinuteAccumulator::wholeMachine));
         orphans.exec();
         schemaRekey(db, "minute", "t, app");
         schemaRekey(db, "quarter", "t, app");
         schemaRekey(db, "hour", "app, t");
         schemaRekey(db, "app_day", "app, day");
         db.exec(
             "CREATE INDEX minute_app_t ON minute (app, t);\n"
             "CREATE INDEX quarter_app_t ON quarter (app, t);\n"
             "CREATE INDEX hour_t ON hour (t);\n" +
             schemaDailySumTriggers(schemaSummed(false), false));
       }},
      // Per app and UTC day, the sums of the quarter rows as app_day has
      // them for the hours, so rankings over weeks add up days of quarters.
      {"v29: daily sums of the quarter rows",
       [](SQLite::Database& db, std::int64_t) { db.exec(schemaQuarterDailySums()); }},
      // The whole machine's figures that apps never have (sensors, battery,
      // pressure, power) were an empty column pair in every app row: they
      // move to a table per tier with one row per bucket, and the daily sums
      // drop their always-empty columns. Every kept value is copied as it
      // was, so sums already made stay the same to the last bit.
      {"v30: the whole machine's own figures in tables of their own",
       [](SQLite::Database& db, std::int64_t) {
         for (auto tier : {Tier::minute, Tier::quarter, Tier::hour}) schemaMachineTable(db, tier);
         db.exec(
             "DROP TRIGGER hour_app_day_insert;\nDROP TRIGGER hour_app_day_delete;\n"
             "DROP TRIGGER hour_app_day_update;\nDROP TRIGGER quarter_day_replace;\n"
             "DROP TRIGGER quarter_day_insert;\nDROP TRIGGER quarter_day_delete;\n"
             "DROP TRIGGER quarter_day_update;");
         const auto pairs = schemaMachineOnlyColumns(false);
         const auto sums = schemaMachineOnlyColumns(true);
         schemaNarrow(db, "minute", "t, app", pairs);
         schemaNarrow(db, "quarter", "t, app", pairs);
         schemaNarrow(db, "hour", "app, t", pairs);
         schemaNarrow(db, "app_day", "app, day", sums);
         schemaNarrow(db, "quarter_day", "app, day", sums);
         const auto metrics = schemaSummed(true);
         db.exec(
             "CREATE INDEX minute_app_t ON minute (app, t);\n"
             "CREATE INDEX quarter_app_t ON quarter (app, t);\n"
             "CREATE INDEX hour_t ON hour (t);\n" +
             schemaDailySumTriggers(metrics, false) + "\n" + schemaQuarterDayTriggers(metrics, false));
       }},
      // Keyed by app first, the minute index took a new entry on the newest
      // page of every app each minute: some 400 pages written per minute.
      // Keyed by the 900 s block first, a minute's entries lie together on
      // the index's last pages. Reads of one app name the same expression
      // (SQLite matches an indexed expression only as written) and look up
      // each block of their window with the app.
      {"v31: minute rows indexed by block of 900 s and app",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(fmt::format("DROP INDEX IF EXISTS minute_app_t;\nCREATE INDEX minute_block_app ON minute ({}, app);",
                             detail::minuteBlockOf));
       }},
      // Rankings over the last 12 or 24 hours added up every app's minute
      // rows, some 144,000 for a day of 100 apps; with sums per block they
      // add up about a hundred rows per app and the minutes of the blocks
      // the window cuts.
      {"v32: per-app sums of the minute rows by block of 900 s",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(schemaMinuteBlockSums(false));
         // Every block before the newest one; the minute write sums that
         // one once it is over.
         SQLite::Statement newest(db, fmt::format("SELECT MAX({}) FROM minute", detail::minuteBlockOf));
         newest.executeStep();
         if (newest.getColumn(0).isNull()) return;
         const std::int64_t until = newest.getColumn(0).getInt64();
         newest.reset();
         SQLite::Statement fill(db, schemaMinuteBlockFill(false));
         detail::bindAll(fill, std::numeric_limits<std::int64_t>::min(), until);
         fill.exec();
       }},
      // Keyed on its start and project alone, a build and a test run of one
      // project that started at the same moment replaced each other: the
      // kind joins the key. Every row is copied as it was.
      {"v33: build and test runs keyed by kind too",
       [](SQLite::Database& db, std::int64_t) {
         db.exec(
             "CREATE TABLE build_run_by_kind (\n    t REAL NOT NULL,\n    project TEXT NOT NULL,\n"
             "    endT REAL NOT NULL,\n    tool TEXT NOT NULL,\n    cpu REAL NOT NULL,\n    memory INTEGER NOT NULL,\n"
             "    kind TEXT NOT NULL DEFAULT 'build',\n    outcome TEXT,\n    partial INTEGER NOT NULL DEFAULT 0,\n"
             "    PRIMARY KEY (t, project, kind)\n) WITHOUT ROWID;\n"
             "INSERT INTO build_run_by_kind (t, project, endT, tool, cpu, memory, kind, outcome, partial)\n"
             "SELECT t, project, endT, tool, cpu, memory, kind, outcome, partial FROM build_run;\n"
             "DROP TABLE build_run;\n"
             "ALTER TABLE build_run_by_kind RENAME TO build_run;");
       }},
      // Rows weighed every snapshot the same, whatever the time it stood
      // for: a minute that mixed 1 s and 10 s ticks gave each 1 s tick the
      // weight of a 10 s one, and roll-ups averaged minutes while summing
      // their samples, so a quarter held other figures than its minutes.
      // Every row keeps the seconds it covers, and every average and sum is
      // weighed by them. Rows written before keep the averages they have;
      // their seconds are estimated (schemaOldMachineSeconds).
      {"v34: covered seconds of every row", [](SQLite::Database& db, std::int64_t) { schemaCoveredSeconds(db); }},
  };
  return list;
}

}  // namespace

std::string_view tableName(Tier tier) {
  switch (tier) {
    case Tier::minute:
      return "minute";
    case Tier::quarter:
      return "quarter";
    case Tier::hour:
      return "hour";
  }
  return "minute";
}

std::int64_t bucketStart(core::Date date, Tier tier) {
  const std::int64_t s = detail::floorSeconds(date);
  const std::int64_t length = tierSeconds(tier);
  return s - (((s % length) + length) % length);
}

std::string_view columnStem(core::Metric metric) { return core::toString(metric); }

std::string_view machineTableName(Tier tier) {
  switch (tier) {
    case Tier::minute:
      return "minute_machine";
    case Tier::quarter:
      return "quarter_machine";
    case Tier::hour:
      return "hour_machine";
  }
  return "minute_machine";
}

std::string coveredSecondsExpression(std::string_view alias, Tier) { return fmt::format("{}.seconds", alias); }

bool keepsOwnSeconds(core::Metric metric) { return !schemaIsRequired(columnStem(metric)); }

std::string metricSecondsExpression(std::string_view alias, core::Metric metric) {
  const auto prefix = alias.empty() ? std::string() : fmt::format("{}.", alias);
  if (!keepsOwnSeconds(metric)) return prefix + "seconds";
  return fmt::format("COALESCE({0}{1}Seconds, {0}seconds)", prefix, columnStem(metric));
}

const std::vector<std::string_view>& migrationNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const auto& migration : schemaMigrations()) out.push_back(migration.name);
    return out;
  }();
  return names;
}

namespace detail {

const std::string& minuteBlockFillSQL() {
  static const std::string sql = schemaMinuteBlockFill(true);
  return sql;
}

std::vector<std::string> unknownMigrations(SQLite::Database& db) {
  std::vector<std::string> unknown;
  SQLite::Statement recorded(db,
                             "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = 'schema_migrations'");
  if (!recorded.executeStep()) return unknown;
  SQLite::Statement names(db, "SELECT name FROM main.schema_migrations ORDER BY rowid");
  const auto& known = migrationNames();
  while (names.executeStep()) {
    auto name = names.getColumn(0).getString();
    if (std::ranges::find(known, name) == known.end()) unknown.push_back(std::move(name));
  }
  return unknown;
}

core::StoreError newerVersionError(const std::vector<std::string>& unknown) {
  return core::StoreError{
      core::StoreError::Kind::database, SQLITE_ERROR,
      fmt::format("History was written by a newer version of Ombrelith and can't be used by this one (it has \"{}\")",
                  unknown.empty() ? std::string() : unknown.front())};
}

void runMigrations(SQLite::Database& db, std::size_t count, std::int64_t todayStart) {
  // The names of applied migrations live beside the tables they made, so a
  // reopened file skips them.
  db.exec("CREATE TABLE IF NOT EXISTS schema_migrations (name TEXT PRIMARY KEY NOT NULL)");
  const auto& list = schemaMigrations();
  for (std::size_t i = 0; i < list.size() && i < count; ++i) {
    const std::string name(list[i].name);
    SQLite::Statement applied(db, "SELECT 1 FROM schema_migrations WHERE name = ?");
    bindAll(applied, name);
    if (applied.executeStep()) continue;
    applied.reset();
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    list[i].body(db, todayStart);
    SQLite::Statement note(db, "INSERT INTO schema_migrations (name) VALUES (?)");
    bindAll(note, name);
    note.exec();
    transaction.commit();
  }
}

namespace {

// Views of the whole machine's own figures over its rows in the tier
// tables, for a file written before they had tables of their own.
void schemaReadMachineRowsApart(SQLite::Database& db) {
  for (auto tier : {Tier::minute, Tier::quarter, Tier::hour}) {
    const std::string machine(machineTableName(tier));
    SQLite::Statement exists(db, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?");
    bindAll(exists, machine);
    if (exists.executeStep()) continue;
    const auto table = tableName(tier);
    std::vector<std::string> present;
    SQLite::Statement columns(db, fmt::format("PRAGMA table_info({})", table));
    while (columns.executeStep()) present.push_back(columns.getColumn(1).getString());
    if (present.empty()) continue;
    std::vector<std::string> wanted{"t", "samples"};
    if (tier != Tier::minute) wanted.emplace_back("minutes");
    for (const auto& column : schemaMachineOnlyColumns(false)) wanted.push_back(column);
    std::vector<std::string> selected;
    for (const auto& column : wanted)
      selected.push_back(std::find(present.begin(), present.end(), column) != present.end()
                             ? column
                             : fmt::format("NULL AS {}", column));
    db.exec(fmt::format("CREATE TEMP VIEW {} AS SELECT {} FROM {} WHERE app = {}", machine, fmt::join(selected, ", "),
                        table, wholeMachineKey));
  }
}

// Views of the tier rows with the seconds they covered, for a file written
// before rows kept them: estimated as the migration estimates them. A tier
// already shown through a view of this connection is shown through one
// over that view's own query.
void schemaReadSecondsApart(SQLite::Database& db) {
  auto hasColumn = [&](const std::string& object, std::string_view column) {
    SQLite::Statement s(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    bindAll(s, object, column);
    return s.executeStep();
  };
  for (auto tier : {Tier::minute, Tier::quarter, Tier::hour}) {
    for (const auto& name : {std::string(tableName(tier)), std::string(machineTableName(tier))}) {
      if (!hasColumn(name, "t") || hasColumn(name, "seconds")) continue;
      std::string base = "main." + name;
      SQLite::Statement view(db, "SELECT sql FROM sqlite_temp_master WHERE type = 'view' AND name = ?");
      bindAll(view, name);
      if (view.executeStep()) {
        // Views made on this connection read "CREATE VIEW <name> AS <query>".
        const auto sql = view.getColumn(0).getString();
        const auto as = sql.find(" AS ");
        if (as == std::string::npos) continue;
        base = name + "_as_written";
        view.reset();
        db.exec(fmt::format("DROP VIEW temp.{0};\nCREATE TEMP VIEW {1} AS {2}", name, base, sql.substr(as + 4)));
      }
      const bool minutes = hasColumn(base == "main." + name ? name : base, "minutes");
      const bool machine = name == machineTableName(tier);
      const auto seconds =
          machine ? schemaOldMachineSeconds(tier, "r", minutes) : schemaOldRowSeconds(tier, "r", base, minutes);
      // Metrics covered the row's seconds, as in the migration.
      std::string own;
      for (auto metric : core::allCases<Metric>())
        if (keepsOwnSeconds(metric) && isMachineOnly(metric) == machine)
          own += fmt::format(", NULL AS {}Seconds", columnStem(metric));
      db.exec(fmt::format("CREATE TEMP VIEW {} AS SELECT r.*, {} AS seconds{} FROM {} AS r", name, seconds, own, base));
    }
  }
}

}  // namespace

void readAsCurrentSchema(SQLite::Database& db) {
  readTextKeysAsIntegers(db);
  schemaReadMachineRowsApart(db);
  schemaReadSecondsApart(db);
}

void readTextKeysAsIntegers(SQLite::Database& db) {
  SQLite::Statement keyed(db, "SELECT 1 FROM pragma_table_info('app') WHERE name = 'app_id'");
  if (keyed.executeStep()) return;
  // Keys given here as the migration gives them, in a temporary table of
  // this connection only; the tier tables are shown through views.
  db.exec(
      "CREATE TEMP TABLE app (\n    id INTEGER PRIMARY KEY,\n    app_id TEXT NOT NULL UNIQUE,\n    name TEXT,\n"
      "    bundleID TEXT,\n    iconKey TEXT,\n    kind TEXT\n);\n"
      "INSERT INTO temp.app (app_id, name, bundleID, iconKey, kind)\n"
      "SELECT id, name, bundleID, iconKey, kind FROM main.app ORDER BY id;");
  std::vector<std::string> tables;
  for (std::string_view table : {"minute", "quarter", "hour", "app_day"}) {
    SQLite::Statement exists(db, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?");
    bindAll(exists, std::string(table));
    if (exists.executeStep()) tables.emplace_back(table);
  }
  for (const auto& table : tables) {
    SQLite::Statement orphans(
        db,
        fmt::format("INSERT OR IGNORE INTO temp.app (app_id) SELECT DISTINCT app FROM main.{} WHERE app != ?", table));
    bindAll(orphans, std::string(MinuteAccumulator::wholeMachine));
    orphans.exec();
  }
  for (const auto& table : tables) {
    std::vector<std::string> selected;
    for (const auto& column : schemaIntegerKeyedColumns(db, table)) {
      const auto name = column.substr(0, column.find(' '));
      selected.push_back(name == "app" ? fmt::format("CASE WHEN old.app = '{}' THEN {} ELSE (SELECT id FROM "
                                                     "temp.app WHERE app_id = old.app) END AS app",
                                                     MinuteAccumulator::wholeMachine, wholeMachineKey)
                                       : "old." + name);
    }
    db.exec(fmt::format("CREATE TEMP VIEW {0} AS SELECT {1} FROM main.{0} AS old", table, fmt::join(selected, ", ")));
  }
}

}  // namespace detail

std::expected<void, core::StoreError> migrateFile(const std::filesystem::path& file, std::size_t count,
                                                  std::int64_t todayStart) {
  try {
    SQLite::Database db(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    detail::runMigrations(db, count, todayStart);
    return {};
  } catch (const SQLite::Exception& e) {
    return std::unexpected(detail::databaseError(e));
  }
}

}  // namespace ombrelith::history
