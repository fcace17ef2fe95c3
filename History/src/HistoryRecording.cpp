// Recording: snapshots summed into the current minute, the minute write with
// its apps, battery day and charger use, the roll-ups into quarters and
// hours, retention and compaction.

#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Log.h"
#include "HistoryDatabase.h"

namespace ombrelith::history {

namespace {

const std::shared_ptr<spdlog::logger>& recordingLog() {
  static const auto log = core::logger("history", "store");
  return log;
}

// The largest multiple of `length` not above `value`.
std::int64_t recordingFloorTo(std::int64_t value, std::int64_t length) {
  // C++'s remainder takes the sign of the value, so the second modulo brings it into 0 to length -
  // 1 for times before 1970 too. With -1 and 900 the remainder is 899 and the result -900, where a
  // plain division would give 0. `length` must be positive.
  return value - (((value % length) + length) % length);
}

std::int64_t recordingDaysToSeconds(std::int64_t days) {
  std::int64_t out = 0;
  // An overflowing product becomes the largest integer, so a huge retention gives a cutoff far
  // before any real time instead of wrapping round into the future and deleting everything.
  if (__builtin_mul_overflow(days, std::int64_t{86'400}, &out)) return std::numeric_limits<std::int64_t>::max();
  return out;
}

// The minute's columns that the table requires; a bucket without any finite
// value there is written as 0 rather than failing the whole minute.
constexpr bool recordingIsRequired(std::size_t metricIndex) {
  // The numbers are positions in `core::allCases<core::Metric>()`, the same order in which a
  // bucket's metrics are stored and bound. Reordering the metrics therefore means changing these
  // too.
  return metricIndex == 0 || metricIndex == 1 || metricIndex == 3 || metricIndex == 4;
}

// The metrics of one of a tier's tables: the apps' own (also the whole
// machine's row there) or the machine-only ones of its machine table.
std::vector<core::Metric> recordingMetrics(bool machineOnly) {
  std::vector<core::Metric> out;
  // Keeps the order of `allCases`, on which the column lists, the roll-up values and the binding
  // in `writeMinuteRows` all rely. That binding takes the app metrics as one leading range and the
  // machine-only ones as the range after it, so the two kinds must not be mixed in the enum.
  for (auto metric : core::allCases<core::Metric>())
    if (isMachineOnly(metric) == machineOnly) out.push_back(metric);
  return out;
}

// The columns of a metric in a tier table: its pair and, where it may be
// missing, the seconds that reported it.
std::vector<std::string> recordingColumns(core::Metric metric) {
  const auto stem = columnStem(metric);
  std::vector<std::string> out{fmt::format("{}Avg", stem), fmt::format("{}Max", stem)};
  // The result has two or three entries, always in the order average, maximum, seconds.
  // `recordingUpsertSQL` tells the cases apart by the size, and the values of the roll-up and the
  // bound parameters follow the same order.
  if (keepsOwnSeconds(metric)) out.push_back(fmt::format("{}Seconds", stem));
  return out;
}

// Adds a minute's row to the one already there, each average weighted by
// the seconds that reported it in each (by samples when neither covers
// any): the minute table's row per app (t, app, samples, seconds, metrics)
// or the machine table's (t, samples, seconds, metrics).
std::string recordingUpsertSQL(bool machine) {
  const std::string table(machine ? machineTableName(Tier::minute) : tableName(Tier::minute));
  std::vector<std::string> columns{"t"};
  if (!machine) columns.emplace_back("app");
  columns.emplace_back("samples");
  columns.emplace_back("seconds");
  std::vector<std::string> assignments;
  // Every right-hand side in a DO UPDATE sees the row as it was before the update, so the order of
  // the assignments doesn't matter: averages still weigh by the old seconds although the seconds
  // are raised in the same statement.
  for (auto metric : recordingMetrics(machine)) {
    const auto own = recordingColumns(metric);
    const auto& a = own[0];
    const auto& x = own[1];
    columns.insert(columns.end(), own.begin(), own.end());
    const auto stored = metricSecondsExpression(table, metric);
    const auto added = metricSecondsExpression("excluded", metric);
    // A side without an average leaves the other's unchanged. Otherwise an average of 10 over 20
    // seconds joined by one of 40 over 10 seconds becomes (200 + 400) / 30 = 20. The last branch
    // avoids dividing by zero seconds.
    assignments.push_back(
        fmt::format("{0} = CASE WHEN {1}.{0} IS NULL THEN excluded.{0} WHEN excluded.{0} IS NULL THEN {1}.{0} "
                    "WHEN {2} + {3} > 0 THEN ({1}.{0} * {2} + excluded.{0} * {3}) / ({2} + {3}) "
                    "ELSE ({1}.{0} * {1}.samples + excluded.{0} * excluded.samples) / ({1}.samples + "
                    "excluded.samples) END",
                    a, table, stored, added));
    // SQLite's MAX over several arguments is NULL as soon as one of them is, so COALESCE then
    // falls back to whichever side has a value.
    assignments.push_back(fmt::format("{0} = COALESCE(MAX({1}.{0}, excluded.{0}), {1}.{0}, excluded.{0})", x, table));
    // A metric's own seconds are stored as NULL when they equal the bucket's, and NULLIF keeps
    // that form after the sum. A stored row reporting all of its 20 seconds plus one reporting 10
    // of 30 gives 30 of 50, stored as 30; if both report in full, 50 of 50 becomes NULL again. A
    // side without an average adds 0.
    if (own.size() > 2)
      assignments.push_back(
          fmt::format("{0} = CASE WHEN {1}.{2} IS NULL AND excluded.{2} IS NULL THEN NULL ELSE NULLIF((CASE WHEN "
                      "{1}.{2} IS NULL THEN 0 ELSE {3} END) + (CASE WHEN excluded.{2} IS NULL THEN 0 ELSE {4} END), "
                      "{1}.seconds + excluded.seconds) END",
                      own[2], table, a, stored, added));
  }
  // One placeholder per column, so the parameter numbers are the positions in `columns`: metrics
  // start at 5 with the app column and at 4 without it.
  std::vector<std::string_view> marks(columns.size(), "?");
  return fmt::format(
      "INSERT INTO {0} ({1}) VALUES ({2})\nON CONFLICT ({3}) DO UPDATE SET\n    {4},\n    "
      "samples = {0}.samples + excluded.samples,\n    seconds = {0}.seconds + excluded.seconds",
      table, fmt::join(columns, ", "), fmt::join(marks, ", "), machine ? "t" : "t, app",
      fmt::join(assignments, ",\n    "));
}

const std::string& minuteUpsertSQL() {
  static const std::string sql = recordingUpsertSQL(false);
  return sql;
}

const std::string& machineMinuteUpsertSQL() {
  static const std::string sql = recordingUpsertSQL(true);
  return sql;
}

std::string recordingColumnList(bool machine) {
  // Must list the columns in exactly the order in which `recordingRollup` pushes its values, since
  // INSERT ... SELECT matches them by position alone.
  std::vector<std::string> columns;
  for (auto metric : recordingMetrics(machine))
    for (auto& column : recordingColumns(metric)) columns.push_back(std::move(column));
  return fmt::format("{}", fmt::join(columns, ", "));
}

// The buckets of `tier` rolled up from the rows of the finer tier: per
// app, or the machine table's. A bucket covers the seconds of its rows, each
// metric the seconds of those that reported it, and each average is theirs
// weighed by those seconds, so it holds exactly their amount (average ×
// seconds); each maximum is the largest of theirs. `minutes` counts the
// minute rows behind it.
std::string recordingRollup(Tier tier, bool machine) {
  // Hours are built from quarters, not minutes, so the quarters of an hour have to be rolled up
  // before the hour is.
  const Tier finer = tier == Tier::hour ? Tier::quarter : Tier::minute;
  const std::int64_t length = tierSeconds(tier);
  std::vector<std::string> values;
  for (auto metric : recordingMetrics(machine)) {
    values.push_back(detail::secondsWeightedAverage(metric));
    values.push_back(fmt::format("MAX({}Max)", columnStem(metric)));
    if (keepsOwnSeconds(metric)) values.push_back(detail::ownSecondsOfGroup(metric));
  }
  // A quarter row without a minute count is taken as a full one of 15. From the minute table each
  // row is one minute, as (t, app) or t alone is unique there.
  const auto minutes = tier == Tier::hour ? "SUM(COALESCE(minutes, 15))" : "COUNT(*)";
  const auto into = machine ? machineTableName(tier) : tableName(tier);
  const auto from = machine ? machineTableName(finer) : tableName(finer);
  // REPLACE makes a repeated roll-up of the same range overwrite its buckets instead of adding to
  // them. This also means that the bound range must begin and end on bucket borders: a partial
  // range would replace a whole bucket with a part of it. With a length of 900, t = 1000 falls
  // into bucket 900.
  return fmt::format(
      "INSERT OR REPLACE INTO {0} (t, {1}samples, minutes, seconds, {2})\n"
      "SELECT (t / {3}) * {3} AS b, {1}SUM(samples), {4}, SUM(seconds), {5}\n"
      "FROM {6} WHERE t >= ? AND t < ? GROUP BY b{7}",
      into, machine ? "" : "app, ", recordingColumnList(machine), length, minutes, fmt::join(values, ", "), from,
      machine ? "" : ", app");
}

// Unqualified names on the right mean the row already stored. The amounts add up, so each drained
// use must be written once only; the peak keeps the larger value and ignores a missing one.
constexpr const char* chargerUpsertSQL =
    "INSERT INTO charger_use (day, watts, band, warm, busy, seconds, gained, deliveredWattSeconds, deliveredSeconds, "
    "peakWatts)\n"
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT (day, watts, band, warm, busy) DO UPDATE SET\n"
    "    seconds = seconds + excluded.seconds,\n"
    "    gained = gained + excluded.gained,\n"
    "    deliveredWattSeconds = deliveredWattSeconds + excluded.deliveredWattSeconds,\n"
    "    deliveredSeconds = deliveredSeconds + excluded.deliveredSeconds,\n"
    "    peakWatts = COALESCE(MAX(peakWatts, excluded.peakWatts), peakWatts, excluded.peakWatts)";

}  // namespace

std::expected<void, core::StoreError> SQLiteHistoryStore::record(const core::Snapshot& snapshot) {
  return guarded<void>([&] {
    // Comes first because it may have to write the previous day. If that throws, this snapshot
    // enters neither the charger tally nor the minute.
    accumulateBatteryDay(snapshot);
    chargerTally_.add(snapshot.system.battery, snapshot.at, calendar_);
    const std::int64_t key = bucketStart(snapshot.at, Tier::minute);
    // Any other minute closes the current one, also an earlier one after the clock was set back.
    if (current_ && current_->start == key) {
      current_->add(snapshot);
    } else {
      // The new minute is set up with this snapshot before the old one is written, so a throw from
      // `writeMinute` leaves `current_` valid. The roll-up bound passed there is the new minute's
      // start, which lets a quarter be summed as soon as its last minute is written: after minute
      // 1740, the bound 1800 completes quarter 900. With a clock set back, the written minute's
      // own start is the bound.
      std::optional<MinuteAccumulator> previous = std::move(current_);
      current_.emplace();
      current_->start = key;
      current_->add(snapshot);
      // A failed write is not retried: its figures are dropped and the new
      // minute goes on.
      if (previous) writeMinute(*previous, std::max(previous->start, key));
    }
    // Not reached when writing the minute throws; the check then waits for a later snapshot.
    applyRetentionIfDueLocked();
  });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::flush() {
  return guarded<void>([&] {
    if (current_) {
      // Taken out before the write, so a failed flush drops the minute just as `record` does. If
      // more snapshots of the same minute follow, they start a new accumulator and the upsert adds
      // its row to this one.
      const MinuteAccumulator minute = std::move(*current_);
      current_.reset();
      // The bound is the minute's own start because the minute may still go on. For minute 1740 it
      // rounds down to 900, so the open quarter is left for a later write.
      writeMinute(minute, minute.start);
      return;
    }
    if (batteryToday_) {
      // `writeBatteryDay` zeroes the unsaved seconds before the commit. Without this copy a failed
      // transaction would lose them.
      const auto before = batteryToday_;
      try {
        SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
        writeBatteryDay();
        transaction.commit();
      } catch (...) {
        batteryToday_ = before;
        throw;
      }
    }
    // Reached only when there was no open minute, since `writeMinute` saves the charger uses in
    // its own transaction.
    saveChargerUsesLocked();
  });
}

void SQLiteHistoryStore::writeMinute(const MinuteAccumulator& minute, std::int64_t until) {
  // Both calls stand before the tally is drained, so a throw from them leaves the battery day and
  // the charger uses in memory for the next write.
  retryFileLocked();
  checkFileLocked();
  // Only apps that are new or whose identity changed since their last committed write are sent
  // again, which spares a write per app and minute.
  std::vector<core::AppIdentity> unwritten;
  for (const auto& [id, identity] : minute.identities) {
    const auto written = writtenApps_.find(id);
    if (written == writtenApps_.end() || !(written->second == identity)) unwritten.push_back(identity);
  }
  const auto batteryBefore = batteryToday_;
  // Draining empties the tally, so the uses now exist only here until they are committed or handed
  // back by `restore`.
  const auto drained = chargerTally_.drain();
  std::unordered_map<std::string, std::int64_t> added;
  try {
    // IMMEDIATE takes the write lock at the start, so a busy database shows up before any work is
    // done. Leaving the scope without a commit rolls everything back.
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    // The order matters: the minute rows need the app keys, the quarters read the minute rows, the
    // hours read the quarters, and the block sums must see the new rows.
    added = writeApps(minute, unwritten);
    writeMinuteRows(minute, added);
    writeBatteryDay();
    writeChargerUses(drained);
    rollUpQuarters(recordingFloorTo(until, 900));
    rollUpHours(recordingFloorTo(until, 3600));
    // The written minute may lie in a block that is already summed, for instance after the clock
    // was set back. That block is summed again before the newer, finished ones are added.
    resumMinuteBlock(minute.start / detail::minuteBlockSeconds);
    sumMinuteBlocks(until / detail::minuteBlockSeconds);
    transaction.commit();
  } catch (const SQLite::Exception& e) {
    batteryToday_ = batteryBefore;
    chargerTally_.restore(drained);
    recordingLog()->error("Writing minute {} failed: {}", minute.start, e.what());
    throw;
  }
  // The caches change only after the commit; otherwise a rolled-back write would leave keys and
  // identities in memory that the database doesn't have.
  for (auto& identity : unwritten) writtenApps_[identity.id] = std::move(identity);
  // `merge` keeps entries that are already known. Nothing is lost by that, as the upsert leaves
  // the id of an existing row unchanged.
  appKeys_.merge(added);
  wroteMinuteLocked();
}

// Returns the keys just written instead of storing them, so that `writeMinute` can take them over
// once the transaction has committed.
std::unordered_map<std::string, std::int64_t> SQLiteHistoryStore::writeApps(
    const MinuteAccumulator& minute, const std::vector<core::AppIdentity>& apps) {
  std::unordered_map<std::string, std::int64_t> added;
  auto keyFrom = [](SQLite::Statement& s) {
    if (!s.executeStep()) throw SQLite::Exception("no key for an app", SQLITE_INTERNAL);
    return static_cast<std::int64_t>(s.getColumn(0).getInt64());
  };
  if (!apps.empty()) {
    // Updating on conflict, rather than replacing, keeps the row's id, to which the app's earlier
    // metric rows refer.
    const auto insertUse = db_->cached(
        "INSERT INTO app (app_id, name, bundleID, iconKey, kind) VALUES (?, ?, ?, ?, ?)\n"
        "ON CONFLICT (app_id) DO UPDATE SET\n"
        "    name = excluded.name, bundleID = excluded.bundleID,\n"
        "    iconKey = excluded.iconKey, kind = excluded.kind\n"
        "RETURNING id");
    auto& insert = *insertUse;
    for (const auto& app : apps) {
      // `keyFrom` stops at the returned row, so the statement is still in progress when the next
      // app comes and has to be reset before it can be bound again.
      insert.tryReset();
      insert.clearBindings();
      detail::bindAll(insert, app.id, app.name, app.bundleID, app.iconKey, detail::kindText(app.kind));
      added[app.id] = keyFrom(insert);
    }
  }
  // A figure without an identity still needs a key: one without a name.
  for (const auto& entry : minute.buckets) {
    const auto& id = entry.first;
    if (id == MinuteAccumulator::wholeMachine || added.contains(id) || appKeys_.contains(id)) continue;
    // The assignment changes nothing but is needed: with DO NOTHING, RETURNING would give no row
    // for an app that already exists, and `keyFrom` would throw.
    const auto keyUse = db_->cached(
        "INSERT INTO app (app_id) VALUES (?) ON CONFLICT (app_id) DO UPDATE SET app_id = excluded.app_id "
        "RETURNING id");
    auto& key = *keyUse;
    detail::bindAll(key, id);
    added[id] = keyFrom(key);
  }
  return added;
}

void SQLiteHistoryStore::writeMinuteRows(const MinuteAccumulator& minute,
                                         const std::unordered_map<std::string, std::int64_t>& added) {
  // In key order the rows append to the end of the table instead of
  // splitting pages here and there.
  std::vector<std::pair<std::int64_t, const BucketAccumulator*>> rows;
  rows.reserve(minute.buckets.size());
  for (const auto& [id, bucket] : minute.buckets) {
    std::int64_t key = detail::wholeMachineKey;
    if (id != MinuteAccumulator::wholeMachine) {
      const auto fresh = added.find(id);
      // `at` finds its key because `writeApps` gave one to each bucket id that was in neither map.
      key = fresh != added.end() ? fresh->second : appKeys_.at(id);
    }
    // The pointers refer into `minute.buckets`, which stays unchanged while the rows are in use.
    rows.emplace_back(key, &bucket);
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Binds a bucket's columns of the metrics [first, last) from `index` on:
  // each pair and, where the metric keeps them, the seconds that reported
  // it when they are not the bucket's.
  auto bindPairs = [](SQLite::Statement& s, const BucketAccumulator& bucket, int index, std::size_t first,
                      std::size_t last) {
    const auto metrics = core::allCases<core::Metric>();
    for (std::size_t i = first; i < last; ++i) {
      const auto& metric = bucket.metrics[i];
      if (metric.reported >= 1) {
        detail::bindValue(s, index, metric.average());
        detail::bindValue(s, index + 1, metric.maximum);
      } else if (recordingIsRequired(i)) {
        detail::bindValue(s, index, 0.0);
        detail::bindValue(s, index + 1, 0.0);
      } else {
        // Binds NULL explicitly. Resetting a statement keeps its old bindings, so skipping the
        // column would write the previous row's value.
        s.bind(index);
        s.bind(index + 1);
      }
      // The index moves by two or three per metric and has to stay in step with
      // `recordingColumns`, or all later values land in the wrong columns.
      index += 2;
      if (!keepsOwnSeconds(metrics[i])) continue;
      // Seconds equal to the bucket's are left NULL, the same short form that the upsert restores
      // with NULLIF.
      if (metric.reported >= 1 && metric.seconds != bucket.seconds) {
        detail::bindValue(s, index, metric.seconds);
      } else {
        s.bind(index);
      }
      ++index;
    }
  };
  const auto upsertUse = db_->cached(minuteUpsertSQL());
  auto& upsert = *upsertUse;
  for (const auto& [key, row] : rows) {
    const auto& bucket = *row;
    upsert.reset();
    detail::bindValue(upsert, 1, minute.start);
    detail::bindValue(upsert, 2, key);
    detail::bindValue(upsert, 3, bucket.samples);
    detail::bindValue(upsert, 4, bucket.seconds);
    bindPairs(upsert, bucket, 5, 0, appMetricCount);
    upsert.exec();
    // The whole machine's bucket goes into two tables: its app metrics were just written under its
    // own key, and its machine-only metrics follow in the machine table, which has no app column.
    if (key != detail::wholeMachineKey) continue;
    const auto machineUse = db_->cached(machineMinuteUpsertSQL());
    auto& machine = *machineUse;
    detail::bindValue(machine, 1, minute.start);
    detail::bindValue(machine, 2, bucket.samples);
    detail::bindValue(machine, 3, bucket.seconds);
    bindPairs(machine, bucket, 4, appMetricCount, metricCount);
    machine.exec();
  }
}

void SQLiteHistoryStore::accumulateBatteryDay(const core::Snapshot& snapshot) {
  const auto& battery = snapshot.system.battery;
  if (!battery) return;
  // The day is keyed by its local start in `calendar_`, so it follows that calendar's time zone.
  const std::int64_t day = detail::truncatedSeconds(calendar_.startOfDay(snapshot.at));
  BatteryAccumulator carried{.day = day};
  if (batteryToday_ && batteryToday_->day == day) {
    carried = *batteryToday_;
  } else if (batteryToday_) {
    // The snapshot belongs to another day, so the earlier day is saved first. If that fails, the
    // day is put back with its seconds and the throw leaves it pending; the next snapshot with a
    // battery tries again.
    const auto before = batteryToday_;
    try {
      SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
      writeBatteryDay();
      transaction.commit();
    } catch (...) {
      batteryToday_ = before;
      throw;
    }
    batteryToday_.reset();
  }
  double seconds = carried.unsavedSeconds;
  // Time on external power adds nothing, but such a snapshot still updates capacity and cycles
  // below.
  if (battery->source == core::BatteryStats::PowerSource::battery) {
    // At most a minute of one interval counts; a backwards or unreadable
    // interval counts nothing.
    const double interval = core::toSeconds(snapshot.interval);
    if (interval > 0) seconds += std::min(interval, 60.0);
  }
  // A reading without capacity or cycles keeps the last known value of the same day; on a new day
  // `carried` is empty, so nothing crosses midnight.
  batteryToday_ = BatteryAccumulator{
      .day = day,
      .maxCapacity = battery->maxCapacityPercent ? battery->maxCapacityPercent : carried.maxCapacity,
      .cycles = battery->cycleCount ? battery->cycleCount : carried.cycles,
      .unsavedSeconds = seconds,
  };
}

// Adds only the seconds gathered since the last write to the day's row, then starts counting from
// 0 again. It opens no transaction itself: callers run it inside theirs and keep a copy of
// `batteryToday_` to put back if the commit fails.
void SQLiteHistoryStore::writeBatteryDay() {
  if (!batteryToday_) return;
  const auto upsertUse = db_->cached(
      "INSERT INTO battery_day (day, maxCapacity, cycles, secondsOnBattery) VALUES (?, ?, ?, ?)\n"
      "ON CONFLICT(day) DO UPDATE SET\n"
      "    maxCapacity = COALESCE(excluded.maxCapacity, maxCapacity),\n"
      "    cycles = COALESCE(excluded.cycles, cycles),\n"
      "    secondsOnBattery = secondsOnBattery + excluded.secondsOnBattery");
  auto& upsert = *upsertUse;
  detail::bindAll(upsert, batteryToday_->day, batteryToday_->maxCapacity, batteryToday_->cycles,
                  batteryToday_->unsavedSeconds);
  upsert.exec();
  batteryToday_->unsavedSeconds = 0;
}

void SQLiteHistoryStore::writeChargerUses(const std::vector<core::ChargerUse>& uses) {
  if (uses.empty()) return;
  const auto upsertUse = db_->cached(chargerUpsertSQL);
  auto& upsert = *upsertUse;
  for (const auto& use : uses) {
    upsert.reset();
    // Unknown band and warmth are stored as -1, not NULL. NULLs count as distinct in a unique
    // index, so such rows would never conflict and each write would add another row instead of
    // summing.
    const std::int64_t band = use.condition.band ? static_cast<std::int64_t>(*use.condition.band) : -1;
    const std::int64_t warm = use.condition.isWarm ? (*use.condition.isWarm ? 1 : 0) : -1;
    detail::bindAll(upsert, detail::truncatedSeconds(use.day), use.ratingWatts, band, warm,
                    std::int64_t{use.condition.isBusy ? 1 : 0}, use.seconds, use.percentGained,
                    use.deliveredWattSeconds, use.deliveredSeconds, use.peakWatts);
    upsert.exec();
  }
}

std::expected<void, core::StoreError> SQLiteHistoryStore::saveChargerUses() {
  return guarded<void>([&] { saveChargerUsesLocked(); });
}

void SQLiteHistoryStore::saveChargerUsesLocked() {
  if (!chargerTally_.hasUnsaved()) return;
  // The drained uses go back into the tally on any failure, so the next save includes them.
  const auto uses = chargerTally_.drain();
  try {
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    writeChargerUses(uses);
    transaction.commit();
  } catch (...) {
    chargerTally_.restore(uses);
    throw;
  }
}

namespace {

// Rolls the finer rows up into `table` and its machine table from the step
// after its latest row (from the beginning when it has none) until `until`.
void rollUpTier(SQLite::Database& db, const char* latestSQL, std::int64_t step, const std::string& rollUpSQL,
                const std::string& machineRollUpSQL, std::int64_t until) {
  // The bound keeps rows at or after `until`, such as those left by a clock that was ahead, from
  // hiding buckets still to be summed. MAX gives one row even for an empty table, with NULL in it.
  SQLite::Statement latest(db, latestSQL);
  detail::bindAll(latest, until);
  latest.executeStep();
  const auto last = detail::optionalInteger(latest.getColumn(0));
  // With a latest quarter of 1800 and `until` at 3600, the rows from 2700 to 3599 are rolled up.
  // The start comes from the app table alone and serves the machine table too, so both are filled
  // over the same range.
  const std::int64_t first = last ? detail::plusSaturating(*last, step) : std::numeric_limits<std::int64_t>::min();
  if (first >= until) return;
  for (const auto* sql : {&rollUpSQL, &machineRollUpSQL}) {
    SQLite::Statement rollUp(db, *sql);
    detail::bindAll(rollUp, first, until);
    rollUp.exec();
  }
}

}  // namespace

// `until` must be a quarter border, as the callers ensure by rounding; a quarter cut short would
// count as done and not be completed by later calls.
void SQLiteHistoryStore::rollUpQuarters(std::int64_t until) {
  static const std::string apps = recordingRollup(Tier::quarter, false);
  static const std::string machine = recordingRollup(Tier::quarter, true);
  rollUpTier(db_->db, "SELECT MAX(t) FROM quarter WHERE t < ?", 900, apps, machine, until);
}

void SQLiteHistoryStore::rollUpHours(std::int64_t until) {
  static const std::string apps = recordingRollup(Tier::hour, false);
  static const std::string machine = recordingRollup(Tier::hour, true);
  // Reads the quarter tables, so it runs after `rollUpQuarters` in the same transaction.
  rollUpTier(db_->db, "SELECT MAX(t) FROM hour WHERE t < ?", 3600, apps, machine, until);
}

std::optional<std::int64_t> SQLiteHistoryStore::newestSummedMinuteBlock() {
  const auto sUse = db_->cached("SELECT MAX(block) FROM minute_block_sum");
  sUse->executeStep();
  return detail::optionalInteger(sUse->getColumn(0));
}

void SQLiteHistoryStore::resumMinuteBlock(std::int64_t block) {
  if (!db_->hasMinuteBlockSums()) return;
  const auto newest = newestSummedMinuteBlock();
  // A block beyond the newest summed one is left alone, because `sumMinuteBlocks` fills it once it
  // is complete.
  if (!newest || block > *newest) return;
  const auto deleteUse = db_->cached("DELETE FROM minute_block_sum WHERE block = ?");
  detail::bindAll(*deleteUse, block);
  deleteUse->exec();
  const auto fillUse = db_->cached(detail::minuteBlockFillSQL());
  // The fill takes the neighbours as its bounds: for block 7 they are 6 and 8.
  detail::bindAll(*fillUse, detail::minusSaturating(block, 1), detail::plusSaturating(block, 1));
  fillUse->exec();
}

void SQLiteHistoryStore::sumMinuteBlocks(std::int64_t untilBlock) {
  if (!db_->hasMinuteBlockSums()) return;
  const auto after = newestSummedMinuteBlock().value_or(std::numeric_limits<std::int64_t>::min());
  // The block of `untilBlock` itself is still growing and stays unsummed. With `untilBlock` 10 and
  // 9 as the newest there is nothing to do; with 7 as the newest, blocks 8 and 9 are filled.
  if (after >= detail::minusSaturating(untilBlock, 1)) return;
  const auto sUse = db_->cached(detail::minuteBlockFillSQL());
  detail::bindAll(*sUse, after, untilBlock);
  sUse->exec();
}

std::expected<void, core::StoreError> SQLiteHistoryStore::applyRetentionIfDue() {
  return guarded<void>([&] { applyRetentionIfDueLocked(); });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::applyRetention(core::Date now) {
  // Runs at once and leaves `lastRetentionRun_` as it is, so the hourly schedule isn't shifted.
  return guarded<void>([&] { applyRetentionLocked(now); });
}

std::expected<void, core::StoreError> SQLiteHistoryStore::compact() {
  return guarded<void>([&] { compactLocked(); });
}

void SQLiteHistoryStore::applyRetentionIfDueLocked() {
  const core::Date t = now_();
  // Skips a run within an hour of the last one, unless the clock now stands before that run.
  // Without the last condition, a clock set back by days would hold retention off for as long.
  if (lastRetentionRun_ && t < *lastRetentionRun_ + std::chrono::seconds(3600) && !(t < *lastRetentionRun_)) return;
  // Set before running, so a failing run waits an hour like any other.
  lastRetentionRun_ = t;
  applyRetentionLocked(t);
}

void SQLiteHistoryStore::applyRetentionLocked(core::Date now) {
  const std::int64_t n = detail::floorSeconds(now);
  {
    // The inner scope ends the transaction before compaction, since VACUUM can't run inside one.
    SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
    deleteExpired(n);
    transaction.commit();
  }
  compactLocked();
}

void SQLiteHistoryStore::deleteExpired(std::int64_t n) {
  using detail::minusSaturating;
  using detail::plusSaturating;
  const std::int64_t r = recordingDaysToSeconds(retentionDays_);
  // Quarters are kept 30 days at most. With a retention of 365 days, minutes stay 2 days, quarters
  // 30 and hours 365; with 7 days, quarters and hours both stay 7.
  const std::int64_t q = recordingDaysToSeconds(std::min<std::int64_t>(retentionDays_, 30));
  // Rows about to expire are rolled up first, or their amounts would be lost. The bound is rounded
  // up past the cutoff: for a cutoff of 1000 it is 1800, so quarter 900 is summed whole before its
  // minutes below 1000 go.
  rollUpQuarters(plusSaturating(recordingFloorTo(minusSaturating(n, 172'800), 900), 900));
  rollUpHours(plusSaturating(recordingFloorTo(minusSaturating(n, q), 3600), 3600));

  std::vector<std::string> removed;
  // Runs any delete with one bound, also those above the clock, and returns the number of rows
  // removed. Integer and floating-point bounds both pass through.
  auto deleteBefore = [&](const std::string& sql, auto bound) {
    SQLite::Statement statement(db_->db, sql);
    detail::bindAll(statement, bound);
    return statement.exec();
  };
  const std::array<std::pair<Tier, std::int64_t>, 3> kept{
      {{Tier::minute, 172'800}, {Tier::quarter, q}, {Tier::hour, r}}};
  for (const auto& [tier, period] : kept) {
    const auto table = std::string(tableName(tier));
    if (tier != Tier::minute) {
      // Days that lose every row go from the daily sums first; only the
      // days cut in two are summed again, row by row, as their rows go.
      const std::string sums = tier == Tier::hour ? "app_day" : "quarter_day";
      // A day that starts at least 86,400 seconds before the cutoff has ended by then. With a
      // cutoff of 100,000 that is any day starting at 13,600 or earlier.
      deleteBefore("DELETE FROM " + sums + " WHERE day <= ?", minusSaturating(minusSaturating(n, period), 86'400));
      deleteBefore("DELETE FROM " + sums + " WHERE day > ?", plusSaturating(n, tierSeconds(tier)));
    }
    const std::int64_t low = minusSaturating(n, period);
    const std::int64_t high = plusSaturating(n, tierSeconds(tier));
    // The minutes' block sums: the blocks that lose rows go first, so their
    // rows go without summing their block again one by one; a summed block
    // cut in two is summed again from the rows it keeps, so every block up
    // to the newest summed one stays summed.
    const bool minutes = tier == Tier::minute && db_->hasMinuteBlockSums();
    constexpr std::int64_t noneSummed = std::numeric_limits<std::int64_t>::min();
    // Read before the deletes below, which may remove the newest block and so lower the maximum.
    const std::int64_t summedBefore = minutes ? newestSummedMinuteBlock().value_or(noneSummed) : noneSummed;
    auto resumBlock = [&](std::int64_t block) {
      // Blocks that weren't summed before stay that way; filling one here would make it the newest
      // and cause `sumMinuteBlocks` to skip those before it.
      if (summedBefore == noneSummed || block > summedBefore) return;
      const auto sUse = db_->cached(detail::minuteBlockFillSQL());
      detail::bindAll(*sUse, minusSaturating(block, 1), plusSaturating(block, 1));
      sUse->exec();
    };
    const std::int64_t lowBlock = low / detail::minuteBlockSeconds;
    const std::int64_t highBlock = high / detail::minuteBlockSeconds;
    // Includes the block that holds the cutoff itself, which is why it is filled again right after
    // the rows are gone.
    if (minutes) deleteBefore("DELETE FROM minute_block_sum WHERE block <= ?", lowBlock);
    const int count = deleteBefore("DELETE FROM " + table + " WHERE t < ?", low);
    if (minutes) resumBlock(lowBlock);
    removed.push_back(fmt::format("{} {}", count, table));
    const auto machine = std::string(machineTableName(tier));
    deleteBefore("DELETE FROM " + machine + " WHERE t < ?", low);
    // Rows more than a bucket ahead of the clock were left by a clock that
    // was set back.
    if (minutes) deleteBefore("DELETE FROM minute_block_sum WHERE block >= ?", highBlock);
    deleteBefore("DELETE FROM " + table + " WHERE t > ?", high);
    if (minutes) resumBlock(highBlock);
    deleteBefore("DELETE FROM " + machine + " WHERE t > ?", high);
  }
  const std::int64_t cutoff = minusSaturating(n, r);
  removed.push_back(fmt::format("{} device", deleteBefore("DELETE FROM device_battery WHERE t < ?", cutoff)));
  deleteBefore("DELETE FROM power_event WHERE t < ?", static_cast<double>(cutoff));
  // Compared by its end, so a span that reaches across the cutoff is kept whole.
  deleteBefore("DELETE FROM focus WHERE end < ?", static_cast<double>(cutoff));
  deleteBefore("DELETE FROM agent_usage WHERE t < ?", cutoff);
  deleteBefore("DELETE FROM build_run WHERE t < ?", cutoff);
  deleteBefore("DELETE FROM app_launch WHERE t < ?", cutoff);
  deleteBefore("DELETE FROM charger_use WHERE day < ?", cutoff);
  deleteExpiredEvents(n, r);
  recordingLog()->debug("Retention removed rows: {}", fmt::join(removed, ", "));
}

void SQLiteHistoryStore::deleteExpiredEvents(std::int64_t n, std::int64_t retention) {
  const std::int64_t cutoff = detail::minusSaturating(n, retention);
  auto run = [&](const char* sql, auto bound) {
    SQLite::Statement statement(db_->db, sql);
    detail::bindAll(statement, bound);
    statement.exec();
  };
  run("DELETE FROM network_change WHERE t < ?", static_cast<double>(cutoff));
  // These rows have a fixed period of 2,592,000 seconds, 30 days, whatever the retention is set
  // to.
  run("DELETE FROM wifi_minute WHERE t < ?", detail::minusSaturating(n, 2'592'000));
  run("DELETE FROM desk_sample WHERE t < ?", cutoff);
  run("DELETE FROM sensor_change WHERE t < ?", static_cast<double>(cutoff));
  run("DELETE FROM notification_event WHERE t < ?", static_cast<double>(cutoff));
}

bool SQLiteHistoryStore::needsCompaction(std::int64_t pages, std::int64_t freePages, std::int64_t pageSize) {
  if (pages <= 0 || freePages <= 0 || pageSize <= 0) return false;
  // Both conditions must hold: more than half the pages free and at least 2 MiB to gain. With
  // pages of 4096 bytes, 501 free of 1000 is only 2,052,096 bytes and isn't enough, while 600 free
  // is 2,457,600 and is.
  std::int64_t freeBytes = 0;
  if (__builtin_mul_overflow(freePages, pageSize, &freeBytes)) freeBytes = std::numeric_limits<std::int64_t>::max();
  // More than half the pages free: pages < 2 × free, without overflow.
  return freePages > pages / 2 && freeBytes > 2'097'151;
}

void SQLiteHistoryStore::compactLocked() {
  auto pragma = [&](const char* sql, std::int64_t fallback) {
    // The statement ends with the lambda, which matters because VACUUM fails while another
    // statement on the connection is still active.
    SQLite::Statement statement(db_->db, sql);
    if (!statement.executeStep() || statement.getColumn(0).isNull()) return fallback;
    return static_cast<std::int64_t>(statement.getColumn(0).getInt64());
  };
  // With the fallback of 0, an unreadable page count makes `needsCompaction` return false, so
  // nothing is rebuilt on missing figures.
  const std::int64_t pages = pragma("PRAGMA page_count", 0);
  const std::int64_t freePages = pragma("PRAGMA freelist_count", 0);
  const std::int64_t pageSize = pragma("PRAGMA page_size", 4096);
  if (needsCompaction(pages, freePages, pageSize)) {
    db_->db.exec("VACUUM");
    recordingLog()->info("Compacted history: {} of {} pages were free", freePages, pages);
  }
  // Runs whether or not the file was rebuilt, so each retention run that gets this far ends with
  // it.
  checkpoint();
}

}  // namespace ombrelith::history
