// Reads over the figure tiers: series, top apps and totals for a range or
// between dates, daily values, battery use and the start of the current
// stretch on battery, battery days and charger uses.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "HistoryDatabase.h"

namespace ombrelith::history {

namespace {

constexpr std::int64_t queryLargest = std::numeric_limits<std::int64_t>::max();

Tier queryRangeTier(core::HistoryRange range) {
  switch (range) {
    case core::HistoryRange::h12:
    case core::HistoryRange::h24:
      return Tier::minute;
    case core::HistoryRange::d7:
    case core::HistoryRange::d30:
      return Tier::quarter;
    case core::HistoryRange::d90:
    case core::HistoryRange::y1:
      return Tier::hour;
  }
  return Tier::hour;
}

std::int64_t queryRangeLength(core::HistoryRange range) {
  return std::chrono::duration_cast<std::chrono::seconds>(core::duration(range)).count();
}

std::string queryAvg(core::Metric metric) { return fmt::format("{}Avg", columnStem(metric)); }
std::string queryMax(core::Metric metric) { return fmt::format("{}Max", columnStem(metric)); }

// The amount of a list of metrics in one row, each average × the seconds
// that reported it: COALESCE(<alias>.<A> * <seconds>, 0) + ..., the
// machine-only ones read under `machineAlias`.
std::string queryAmounts(const std::vector<core::Metric>& metrics, std::string_view alias,
                         std::string_view machineAlias) {
  std::vector<std::string> pieces;
  for (auto metric : metrics) {
    const auto row = isMachineOnly(metric) ? machineAlias : alias;
    pieces.push_back(
        fmt::format("COALESCE({}.{} * {}, 0)", row, queryAvg(metric), metricSecondsExpression(row, metric)));
  }
  return fmt::format("{}", fmt::join(pieces, " + "));
}

// The largest multiple of `length` not above `value`, or the lowest integer
// when there is none.
std::int64_t queryFloorTo(std::int64_t value, std::int64_t length) {
  return detail::minusSaturating(value, ((value % length) + length) % length);
}

std::int64_t queryDays(std::int64_t days) { return std::max<std::int64_t>(days, 1); }

std::int64_t queryDaysBack(std::int64_t days) {
  std::int64_t out = 0;
  if (__builtin_mul_overflow(queryDays(days), std::int64_t{86'400}, &out)) return queryLargest;
  return out;
}

// One app's rows of a tier over [from, to), or from `from` on. The minute
// table is indexed by 900 s block and app rather than by app and time, so a
// read of one app there names the blocks of its window: it steps from each
// block that holds rows to the next (rows far ahead cost one step, not one
// per empty block between) and looks each one up with the app. The other
// tiers are indexed by app and time. For the minute tier the two block
// bounds are the statement's first parameters, which bind() puts first.
class QueryAppRows {
 public:
  QueryAppRows(Tier tier, std::int64_t from, std::optional<std::int64_t> to)
      : minutes_(tier == Tier::minute),
        firstBlock_(from / detail::minuteBlockSeconds),
        lastBlock_((to ? detail::minusSaturating(*to, 1) : std::numeric_limits<std::int64_t>::max()) /
                   detail::minuteBlockSeconds) {}

  // What goes before the statement's SELECT.
  std::string with() const {
    if (!minutes_) return {};
    return fmt::format(
        "WITH RECURSIVE minute_block(b) AS (\n"
        "    SELECT (SELECT MIN({0}) FROM minute WHERE {0} BETWEEN ?1 AND ?2)\n"
        "    UNION ALL\n"
        "    SELECT (SELECT MIN({0}) FROM minute WHERE {0} > b AND {0} <= ?2) FROM minute_block WHERE b IS NOT NULL)\n",
        detail::minuteBlockOf);
  }

  // The condition that picks the app's rows (its key bound as one
  // parameter), for the table under `alias` ("" for none).
  std::string app(std::string_view alias = "") const {
    const auto prefix = alias.empty() ? std::string() : fmt::format("{}.", alias);
    if (!minutes_) return prefix + "app = ?";
    return fmt::format("{0}{1} IN minute_block AND {0}app = ?", prefix, detail::minuteBlockOf);
  }

  template <class... Values>
  void bind(SQLite::Statement& s, const Values&... values) const {
    if (minutes_) {
      detail::bindAll(s, firstBlock_, lastBlock_, values...);
    } else {
      detail::bindAll(s, values...);
    }
  }

 private:
  // SQLite's integer division, like C++'s, truncates toward zero; both are
  // monotonic, so every t in the window lies between the bounds' blocks.
  bool minutes_;
  std::int64_t firstBlock_;
  std::int64_t lastBlock_;
};

core::SeriesPoint queryPoint(SQLite::Statement& s) {
  const double average = s.getColumn(1).getDouble();
  const auto maximum = detail::optionalReal(s.getColumn(2));
  return core::SeriesPoint{detail::dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64())), average,
                           maximum.value_or(average)};
}

}  // namespace

std::int64_t SQLiteHistoryStore::nowSeconds() const { return detail::truncatedSeconds(now_()); }

std::int64_t SQLiteHistoryStore::rangeStart(core::HistoryRange range) const {
  const double start = detail::unixSeconds(now_()) - static_cast<double>(queryRangeLength(range));
  return detail::clampedInt64(std::ceil(start));
}

Tier SQLiteHistoryStore::coarseTierLocked(std::int64_t from) const {
  const std::int64_t lookBack = queryDaysBack(std::min<std::int64_t>(retentionDays_, 30));
  return from < detail::minusSaturating(nowSeconds(), lookBack) ? Tier::hour : Tier::quarter;
}

Tier SQLiteHistoryStore::tierLocked(std::int64_t from, std::int64_t to) const {
  if (detail::minusSaturating(to, from) <= 10'800 && from >= detail::minusSaturating(nowSeconds(), 172'800))
    return Tier::minute;
  return coarseTierLocked(from);
}

Tier SQLiteHistoryStore::coarseTier(std::int64_t from) {
  std::lock_guard hold(lock_);
  return coarseTierLocked(from);
}

Tier SQLiteHistoryStore::tier(std::int64_t from, std::int64_t to) {
  std::lock_guard hold(lock_);
  return tierLocked(from, to);
}

std::vector<core::SeriesPoint> SQLiteHistoryStore::seriesRows(core::Metric metric,
                                                              const std::optional<std::string>& app, Tier tier,
                                                              std::int64_t from, std::optional<std::int64_t> to) {
  const auto a = queryAvg(metric);
  const auto key = appKeyLocked(app.value_or(std::string(MinuteAccumulator::wholeMachine)));
  if (!key) return {};
  // Apps have no figures of the machine's own metrics.
  const bool machine = isMachineOnly(metric);
  if (machine && *key != detail::wholeMachineKey) return {};
  if (machine) {
    SQLite::Statement s(db_->db, fmt::format("SELECT t, {0} AS average, {1} AS maximum FROM {2}\nWHERE t >= ?{3} AND "
                                             "{0} IS NOT NULL\nORDER BY t",
                                             a, queryMax(metric), machineTableName(tier), to ? " AND t < ?" : ""));
    if (to) {
      detail::bindAll(s, from, *to);
    } else {
      detail::bindAll(s, from);
    }
    std::vector<core::SeriesPoint> out;
    while (s.executeStep()) out.push_back(queryPoint(s));
    return out;
  }
  const QueryAppRows rows(tier, from, to);
  SQLite::Statement s(
      db_->db, fmt::format("{0}SELECT t, {1} AS average, {2} AS maximum FROM {3}\nWHERE {4} AND t >= ?{5} "
                           "AND {1} IS NOT NULL\nORDER BY t",
                           rows.with(), a, queryMax(metric), tableName(tier), rows.app(), to ? " AND t < ?" : ""));
  if (to) {
    rows.bind(s, *key, from, *to);
  } else {
    rows.bind(s, *key, from);
  }
  std::vector<core::SeriesPoint> out;
  while (s.executeStep()) out.push_back(queryPoint(s));
  return out;
}

std::optional<std::int64_t> SQLiteHistoryStore::appKeyLocked(const std::string& app) {
  if (app == MinuteAccumulator::wholeMachine) return detail::wholeMachineKey;
  if (const auto known = appKeys_.find(app); known != appKeys_.end()) return known->second;
  const auto sUse = db_->cached("SELECT id FROM app WHERE app_id = ?");
  auto& s = *sUse;
  detail::bindAll(s, app);
  std::optional<std::int64_t> key;
  if (s.executeStep()) key = static_cast<std::int64_t>(s.getColumn(0).getInt64());
  return key;
}

std::vector<core::AppTotal> SQLiteHistoryStore::appTotalsFor(core::Metric metric, Tier tier, std::int64_t from,
                                                             std::int64_t to, std::int64_t limit) {
  // Apps have no figures of the machine's own metrics: nothing to rank.
  if (isMachineOnly(metric)) return {};
  const std::int64_t whole = detail::wholeMachineKey;
  const auto column = queryAvg(metric);
  std::vector<core::AppTotal> out;
  auto collect = [&](SQLite::Statement& s) {
    while (s.executeStep())
      out.push_back(core::AppTotal{detail::identityFromColumns(s, 0), s.getColumn(5).getDouble()});
  };
  if (tier != Tier::minute && db_->hasDailySums(tier == Tier::quarter)) {
    const auto rows = tableName(tier);
    const std::string_view sums = tier == Tier::hour ? "app_day" : "quarter_day";
    // The whole days of the window come from the daily sums, the rows before
    // the first and after the last whole day from the tier itself: the same
    // sums as adding up every row, without reading months of them.
    const std::int64_t dayStart = queryFloorTo(from, 86'400);
    const std::int64_t firstDay = dayStart == from ? from : detail::plusSaturating(dayStart, 86'400);
    const std::int64_t endDay = queryFloorTo(to, 86'400);
    if (firstDay < endDay) {
      const auto sum = fmt::format("{}Sum", columnStem(metric));
      const auto sUse = db_->cached(
          fmt::format("SELECT app.app_id, app.name, app.bundleID, app.iconKey, app.kind,\n"
                      "       parts.total / NULLIF((\n"
                      "           SELECT TOTAL(seconds) FROM {2} WHERE app = ? AND t >= ? AND t < ?\n"
                      "       ) + (\n"
                      "           SELECT TOTAL(seconds) FROM {2} WHERE app = ? AND t >= ? AND t < ?\n"
                      "       ) + (\n"
                      "           SELECT TOTAL(seconds) FROM {3} WHERE app = ? AND day >= ? AND day < ?\n"
                      "       ), 0) AS value\n"
                      "FROM (SELECT app, SUM(part) AS total FROM (\n"
                      "          SELECT app, SUM({0} * {4}) AS part FROM {2}\n"
                      "          WHERE ((t >= ? AND t < ?) OR (t >= ? AND t < ?)) AND app != ? AND {0} IS NOT NULL\n"
                      "          GROUP BY app\n"
                      "          UNION ALL\n"
                      "          SELECT app, SUM({1}) AS part FROM {3}\n"
                      "          WHERE day >= ? AND day < ? AND app != ? AND {1} IS NOT NULL GROUP BY app)\n"
                      "      GROUP BY app) AS parts\n"
                      "JOIN app ON app.id = parts.app AND app.name IS NOT NULL\n"
                      "ORDER BY value DESC, app.app_id\n"
                      "LIMIT ?",
                      column, sum, rows, sums, metricSecondsExpression("", metric)));
      auto& s = *sUse;
      detail::bindAll(s, whole, from, firstDay, whole, endDay, to, whole, firstDay, endDay, from, firstDay, endDay, to,
                      whole, firstDay, endDay, whole, limit);
      collect(s);
      return out;
    }
  }
  if (tier == Tier::minute && from >= 0 && db_->hasMinuteBlockSums()) {
    // The window's whole 900 s blocks up to the newest summed one come from
    // the per-block sums, the minutes before the first whole block and from
    // the sums' end on from the minute rows: the same sums as adding up
    // every minute, without reading a day of them. From 1970 on the block
    // is the floor of t / 900, so the whole blocks are exactly those
    // between the two edges.
    const std::int64_t length = detail::minuteBlockSeconds;
    const std::int64_t blockStart = queryFloorTo(from, length);
    const std::int64_t head = blockStart == from ? from : detail::plusSaturating(blockStart, length);
    const std::int64_t tail = queryFloorTo(to, length);
    if (head < tail) {
      const auto sum = fmt::format("{}Sum", columnStem(metric));
      const auto sUse = db_->cached(fmt::format(
          "WITH edge(block) AS (\n"
          "    SELECT MIN(MAX(?5, COALESCE((SELECT MAX(block) FROM minute_block_sum) + 1, ?5)), ?6))\n"
          "SELECT app.app_id, app.name, app.bundleID, app.iconKey, app.kind,\n"
          "       parts.total / NULLIF((SELECT TOTAL(seconds) FROM (\n"
          "           SELECT seconds FROM minute WHERE t >= ?2 AND t < ?3 AND app = ?1\n"
          "           UNION ALL\n"
          "           SELECT seconds FROM minute_block_sum\n"
          "           WHERE block >= ?5 AND block < (SELECT block FROM edge) AND app = ?1\n"
          "           UNION ALL\n"
          "           SELECT seconds FROM minute WHERE t >= (SELECT block * {2} FROM edge) AND t < ?4 AND app = ?1)\n"
          "       ), 0) AS value\n"
          "FROM (SELECT app, SUM(part) AS total FROM (\n"
          "          SELECT app, {0} * {3} AS part FROM minute\n"
          "          WHERE t >= ?2 AND t < ?3 AND app != ?1 AND {0} IS NOT NULL\n"
          "          UNION ALL\n"
          "          SELECT app, {1} FROM minute_block_sum\n"
          "          WHERE block >= ?5 AND block < (SELECT block FROM edge) AND app != ?1 AND {1} IS NOT NULL\n"
          "          UNION ALL\n"
          "          SELECT app, {0} * {3} FROM minute\n"
          "          WHERE t >= (SELECT block * {2} FROM edge) AND t < ?4 AND app != ?1 AND {0} IS NOT NULL)\n"
          "      GROUP BY app) AS parts\n"
          "JOIN app ON app.id = parts.app AND app.name IS NOT NULL\n"
          "ORDER BY value DESC, app.app_id\n"
          "LIMIT ?7",
          column, sum, length, metricSecondsExpression("", metric)));
      auto& s = *sUse;
      detail::bindAll(s, whole, from, head, to, head / length, tail / length, limit);
      collect(s);
      return out;
    }
  }
  const auto table = tableName(tier);
  const QueryAppRows machineRows(tier, from, to);
  // The sums are grouped before the app rows are joined, so a long window
  // looks up each app once rather than once per row; the answer is the same.
  const auto sql = fmt::format(
      "{2}SELECT app.app_id, app.name, app.bundleID, app.iconKey, app.kind,\n"
      "       tier.total / NULLIF((\n"
      "           SELECT TOTAL(seconds) FROM {1} WHERE {3} AND t >= ? AND t < ?\n"
      "       ), 0) AS value\n"
      "FROM (SELECT app, SUM({0} * {4}) AS total FROM {1}\n"
      "      WHERE t >= ? AND t < ? AND app != ? AND {0} IS NOT NULL GROUP BY app) AS tier\n"
      "JOIN app ON app.id = tier.app AND app.name IS NOT NULL\n"
      "ORDER BY value DESC, app.app_id\n"
      "LIMIT ?",
      column, table, machineRows.with(), machineRows.app(), metricSecondsExpression("", metric));
  SQLite::Statement s(db_->db, sql);
  machineRows.bind(s, whole, from, to, from, to, whole, limit);
  collect(s);
  return out;
}

std::vector<core::AppTotal> SQLiteHistoryStore::appTotalsOverTiersLocked(core::Metric metric, Tier first,
                                                                        std::int64_t from, std::int64_t to,
                                                                        std::int64_t limit) {
  // A coarse tier fills only as its buckets close, so a long window read
  // from it alone left out what the finer tiers already held: a burst in
  // the last hour showed in the day's top apps but not the year's. The
  // window is read the way the totals are (see tierSpansLocked), in one
  // transaction, so a roll-up between two reads cannot move a bucket from
  // one span's tier into another's.
  SQLite::Transaction read(db_->db, SQLite::TransactionBehavior::DEFERRED);
  const auto spans = tierSpansLocked(first, from, to);
  if (spans.empty()) return {};
  // One tier: its own read, which ranks and cuts in the statement.
  if (spans.size() == 1) {
    auto out = appTotalsFor(metric, spans.front().tier, spans.front().from, spans.front().to, limit);
    read.commit();
    return out;
  }
  // Over several tiers an app's value is its amount over all of them by the
  // machine's seconds over all of them, so each span's averages go back to
  // amounts (by that span's own divisor) and are ranked once they are added.
  std::vector<core::AppTotal> out;
  std::unordered_map<std::string, std::size_t> at;
  double seconds = 0;
  for (const auto& span : spans) {
    const double divisor = machineSecondsLocked(span.tier, span.from, span.to);
    seconds += divisor;
    for (auto& row : appTotalsFor(metric, span.tier, span.from, span.to, queryLargest)) {
      const double amount = row.value * divisor;
      const auto [entry, added] = at.emplace(row.app.id, out.size());
      if (added) {
        row.value = amount;
        out.push_back(std::move(row));
      } else {
        out[entry->second].value += amount;
      }
    }
  }
  read.commit();
  for (auto& row : out) row.value = seconds > 0 ? row.value / seconds : 0;
  std::sort(out.begin(), out.end(), [](const core::AppTotal& a, const core::AppTotal& b) {
    if (a.value != b.value) return a.value > b.value;
    return a.app.id < b.app.id;
  });
  if (out.size() > static_cast<std::size_t>(limit)) out.resize(static_cast<std::size_t>(limit));
  return out;
}

double SQLiteHistoryStore::machineSecondsLocked(Tier tier, std::int64_t from, std::int64_t to) {
  const QueryAppRows machineRows(tier, from, to);
  SQLite::Statement s(db_->db, fmt::format("{}SELECT TOTAL(seconds) FROM {} WHERE {} AND t >= ? AND t < ?",
                                           machineRows.with(), tableName(tier), machineRows.app()));
  machineRows.bind(s, detail::wholeMachineKey, from, to);
  if (!s.executeStep()) return 0.0;
  return s.getColumn(0).getDouble();
}

std::expected<std::vector<SQLiteHistoryStore::TierRow>, core::StoreError> SQLiteHistoryStore::tierRows(
    Tier tier, core::Metric metric, const std::string& app, core::Date from, core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.tierRows(tier, metric, app, from, to); }))
    return std::move(*answer);
  return guarded<std::vector<TierRow>>([&] {
    std::vector<TierRow> out;
    const auto key = appKeyLocked(app);
    const bool machine = isMachineOnly(metric);
    if (!key || (machine && *key != detail::wholeMachineKey)) return out;
    const auto f = detail::floorSeconds(from);
    const auto t = detail::floorSeconds(to);
    const QueryAppRows rows(tier, f, t);
    const auto columns = fmt::format("t, samples, seconds, {}, {}, {}", queryAvg(metric), queryMax(metric),
                                     metricSecondsExpression("", metric));
    SQLite::Statement s(db_->db, machine ? fmt::format("SELECT {} FROM {} WHERE t >= ? AND t < ? ORDER BY t", columns,
                                                       machineTableName(tier))
                                         : fmt::format("{}SELECT {} FROM {} WHERE {} AND t >= ? AND t < ? ORDER BY t",
                                                       rows.with(), columns, tableName(tier), rows.app()));
    if (machine) {
      detail::bindAll(s, f, t);
    } else {
      rows.bind(s, *key, f, t);
    }
    while (s.executeStep())
      out.push_back(TierRow{detail::dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64())),
                            static_cast<std::int64_t>(s.getColumn(1).getInt64()), s.getColumn(2).getDouble(),
                            s.getColumn(5).getDouble(), detail::optionalReal(s.getColumn(3)),
                            detail::optionalReal(s.getColumn(4))});
    return out;
  });
}

// ---- HistoryStore reads ------------------------------------------------------

std::expected<std::vector<core::SeriesPoint>, core::StoreError> SQLiteHistoryStore::series(
    core::Metric metric, const std::optional<std::string>& app, core::HistoryRange range) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.series(metric, app, range); }))
    return std::move(*answer);
  return guarded<std::vector<core::SeriesPoint>>(
      [&] { return seriesRows(metric, app, queryRangeTier(range), rangeStart(range), std::nullopt); });
}

std::expected<std::vector<core::AppTotal>, core::StoreError> SQLiteHistoryStore::topApps(core::Metric metric,
                                                                                         core::HistoryRange range,
                                                                                         std::int64_t limit) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.topApps(metric, range, limit); }))
    return std::move(*answer);
  if (limit < 1) return std::vector<core::AppTotal>{};
  return guarded<std::vector<core::AppTotal>>([&] {
    const auto from = rangeStart(range);
    return appTotalsOverTiersLocked(metric, queryRangeTier(range), from, queryLargest, limit);
  });
}

std::expected<std::vector<core::AppTotal>, core::StoreError> SQLiteHistoryStore::topAppsBefore(core::Metric metric,
                                                                                               core::HistoryRange range,
                                                                                               std::int64_t limit) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.topAppsBefore(metric, range, limit); }))
    return std::move(*answer);
  if (limit < 1) return std::vector<core::AppTotal>{};
  return guarded<std::vector<core::AppTotal>>([&]() -> std::vector<core::AppTotal> {
    using detail::minusSaturating;
    const std::int64_t end = rangeStart(range);
    const std::int64_t start = minusSaturating(end, queryRangeLength(range));
    const std::int64_t n = nowSeconds();
    const std::int64_t r = retentionDays_;
    auto quarterOrHour = [&] {
      const auto q = minusSaturating(minusSaturating(n, queryDaysBack(std::min<std::int64_t>(r, 30))), 900);
      return start >= q ? Tier::quarter : Tier::hour;
    };
    Tier tier = Tier::hour;
    switch (range) {
      case core::HistoryRange::h12:
      case core::HistoryRange::h24:
        tier = start >= minusSaturating(n, 172'800 + 60) ? Tier::minute : quarterOrHour();
        break;
      case core::HistoryRange::d7:
      case core::HistoryRange::d30:
        tier = quarterOrHour();
        break;
      case core::HistoryRange::d90:
      case core::HistoryRange::y1:
        tier = Tier::hour;
        break;
    }
    if (start < minusSaturating(minusSaturating(n, queryDaysBack(r)), 3600)) return {};
    return appTotalsOverTiersLocked(metric, tier, start, end, limit);
  });
}

std::expected<double, core::StoreError> SQLiteHistoryStore::total(core::Metric metric, core::HistoryRange range) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.total(metric, range); })) return std::move(*answer);
  return guarded<double>([&] {
    // Read as the totals between dates are (see tierSpansLocked), from the
    // range's own tier on, so a long range holds the last hour too.
    SQLite::Transaction read(db_->db, SQLite::TransactionBehavior::DEFERRED);
    double sum = 0;
    for (const auto& span : tierSpansLocked(queryRangeTier(range), rangeStart(range), queryLargest))
      sum += tierTotalLocked({metric}, span.tier, span.from, span.to);
    read.commit();
    return sum;
  });
}

// ---- DailyHistoryStore --------------------------------------------------------

std::expected<std::vector<core::DayValue>, core::StoreError> SQLiteHistoryStore::dailyValues(core::Metric metric,
                                                                                             int days) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.dailyValues(metric, days); }))
    return std::move(*answer);
  return guarded<std::vector<core::DayValue>>([&] {
    const std::int64_t cutoff = detail::minusSaturating(nowSeconds(), queryDaysBack(days));
    const auto a = queryAvg(metric);
    const bool machine = isMachineOnly(metric);
    // Each hour weighs the seconds that reported the metric; a day of hours
    // that covered none (first ticks alone) takes their plain mean.
    struct DayTotals {
      double weighted = 0;
      double seconds = 0;
      double plain = 0;
      double hours = 0;
      double maximum = -std::numeric_limits<double>::infinity();
    };
    std::map<double, DayTotals> byDay;  // keyed by the day's start in reference seconds
    // Read as the totals are: the hours rolled up so far, then the quarters
    // and minutes after them, so today (its running hour too) is on the
    // calendar as soon as it is recorded and reads what a report reads.
    for (const auto& span : tierSpansLocked(Tier::hour, cutoff, detail::plusSaturating(nowSeconds(), 1))) {
      const QueryAppRows rows(span.tier, span.from, span.to);
      const auto columns =
          fmt::format("t, {0} AS average, {1} AS maximum, {2}", a, queryMax(metric), metricSecondsExpression("", metric));
      SQLite::Statement s(
          db_->db, machine ? fmt::format("SELECT {} FROM {}\nWHERE t >= ? AND t < ? AND {} IS NOT NULL ORDER BY t",
                                         columns, machineTableName(span.tier), a)
                           : fmt::format("{}SELECT {} FROM {}\nWHERE {} AND t >= ? AND t < ? AND {} IS NOT NULL ORDER BY t",
                                         rows.with(), columns, tableName(span.tier), rows.app(), a));
      if (machine) {
        detail::bindAll(s, span.from, span.to);
      } else {
        rows.bind(s, detail::wholeMachineKey, span.from, span.to);
      }
      while (s.executeStep()) {
        const auto at = detail::dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64()));
        const double average = s.getColumn(1).getDouble();
        const auto maximum = detail::optionalReal(s.getColumn(2));
        const double weight = std::max(0.0, s.getColumn(3).getDouble());
        auto& day = byDay[core::referenceSeconds(calendar_.startOfDay(at))];
        day.weighted += average * weight;
        day.seconds += weight;
        day.plain += average;
        day.hours += 1;
        day.maximum = std::max(day.maximum, maximum.value_or(average));
      }
    }
    std::vector<core::DayValue> out;
    for (const auto& [start, totals] : byDay)
      out.push_back(core::DayValue{core::dateFromReference(start),
                                   totals.seconds > 0 ? totals.weighted / totals.seconds : totals.plain / totals.hours,
                                   totals.maximum});
    return out;
  });
}

std::expected<std::vector<core::SeriesPoint>, core::StoreError> SQLiteHistoryStore::series(
    core::Metric metric, const std::optional<std::string>& app, core::Date from, core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.series(metric, app, from, to); }))
    return std::move(*answer);
  return guarded<std::vector<core::SeriesPoint>>([&] {
    const auto f = detail::floorSeconds(from);
    const auto t = detail::floorSeconds(to);
    return seriesRows(metric, app, tierLocked(f, t), f, t);
  });
}

std::expected<std::vector<core::AppTotal>, core::StoreError> SQLiteHistoryStore::topApps(core::Metric metric,
                                                                                         core::Date from, core::Date to,
                                                                                         int limit) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.topApps(metric, from, to, limit); }))
    return std::move(*answer);
  if (limit < 1) return std::vector<core::AppTotal>{};
  return guarded<std::vector<core::AppTotal>>([&] {
    const auto f = detail::floorSeconds(from);
    const auto t = detail::floorSeconds(to);
    return appTotalsOverTiersLocked(metric, tierLocked(f, t), f, t, limit);
  });
}

void SQLiteHistoryStore::addAppSumsLocked(const std::vector<core::Metric>& appMetrics, Tier tier, std::int64_t from,
                                          std::int64_t to, std::vector<AppSum>& sums) {
  const auto table = tableName(tier);
  const std::int64_t whole = detail::wholeMachineKey;
  // Each app row holds its amount, average × the seconds that reported it.
  // Spans come oldest first, so an app's sum goes on in time order across
  // them, as over one tier.
  std::unordered_map<std::int64_t, std::size_t> at;
  for (std::size_t index = 0; index < sums.size(); ++index) at.emplace(sums[index].app, index);
  SQLite::Statement s(db_->db, fmt::format("SELECT tier.app, {} FROM {} AS tier\n"
                                           "WHERE tier.app IN (SELECT id FROM app WHERE name IS NOT NULL)\n"
                                           "  AND tier.t >= ? AND tier.t < ? AND tier.app != ?\n"
                                           "ORDER BY tier.app, tier.t",
                                           queryAmounts(appMetrics, "tier", "tier"), table));
  detail::bindAll(s, from, to, whole);
  while (s.executeStep()) {
    const std::int64_t app = s.getColumn(0).getInt64();
    const auto [entry, added] = at.emplace(app, sums.size());
    if (added) sums.push_back({app, 0});
    sums[entry->second].sum += s.getColumn(1).getDouble();
  }
}

std::expected<std::vector<core::AppTotal>, core::StoreError> SQLiteHistoryStore::appTotals(
    const std::vector<core::Metric>& metrics, core::Date from, core::Date to, int limit) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.appTotals(metrics, from, to, limit); }))
    return std::move(*answer);
  // Without metrics there is nothing to add up: no amounts, not a malformed
  // statement.
  if (metrics.empty() || limit < 1) return std::vector<core::AppTotal>{};
  // Apps have no figures of the machine's own metrics: they add nothing.
  std::vector<core::Metric> appMetrics;
  for (auto metric : metrics)
    if (!isMachineOnly(metric)) appMetrics.push_back(metric);
  if (appMetrics.empty()) return std::vector<core::AppTotal>{};
  return guarded<std::vector<core::AppTotal>>([&] {
    const auto f = detail::floorSeconds(from);
    const auto t = detail::floorSeconds(to);
    SQLite::Transaction read(db_->db, SQLite::TransactionBehavior::DEFERRED);
    // Read the way the totals are (see tierSpansLocked), so an app's amount
    // over a long window holds what the finer tiers already have.
    std::vector<AppSum> sums;
    for (const auto& span : tierSpansLocked(f, t)) addAppSumsLocked(appMetrics, span.tier, span.from, span.to, sums);
    std::vector<core::AppTotal> out;
    {
      const auto identity = db_->cached("SELECT app_id, name, bundleID, iconKey, kind FROM app WHERE id = ?");
      for (const auto& [app, sum] : sums) {
        const auto value = static_cast<double>(sum);
        if (!(value > 0)) continue;
        identity->tryReset();
        detail::bindAll(*identity, app);
        if (identity->executeStep()) out.push_back(core::AppTotal{detail::identityFromColumns(*identity, 0), value});
      }
    }
    read.commit();
    std::sort(out.begin(), out.end(), [](const core::AppTotal& a, const core::AppTotal& b) {
      if (a.value != b.value) return a.value > b.value;
      return a.app.id < b.app.id;
    });
    if (out.size() > static_cast<std::size_t>(limit)) out.resize(static_cast<std::size_t>(limit));
    return out;
  });
}

std::expected<double, core::StoreError> SQLiteHistoryStore::total(const std::vector<core::Metric>& metrics,
                                                                  core::Date from, core::Date to) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.total(metrics, from, to); }))
    return std::move(*answer);
  if (metrics.empty()) return 0.0;
  return guarded<double>([&] {
    const auto f = detail::floorSeconds(from);
    const auto t = detail::floorSeconds(to);
    // A coarser tier is rolled up from the finer one only as its buckets
    // close, so it lags behind them: hours up to an hour, quarters up to a
    // quarter. Reading a long window from its coarse tier alone left out
    // what the finer tiers already held, and a year could add up to less
    // than a week read from quarters. The window is read from its tier up
    // to the newest bucket rolled up there, and the rest from the finer
    // tiers in turn, so every window adds up the same recorded figures.
    double sum = 0;
    for (const auto& span : tierSpansLocked(f, t)) sum += tierTotalLocked(metrics, span.tier, span.from, span.to);
    return sum;
  });
}

std::vector<SQLiteHistoryStore::TierSpan> SQLiteHistoryStore::tierSpansLocked(std::int64_t from, std::int64_t to) {
  return tierSpansLocked(tierLocked(from, to), from, to);
}

std::vector<SQLiteHistoryStore::TierSpan> SQLiteHistoryStore::tierSpansLocked(Tier first, std::int64_t from,
                                                                              std::int64_t to) {
  std::vector<TierSpan> spans;
  std::int64_t cursor = from;
  for (auto tier = first;; tier = finerTier(tier)) {
    if (cursor >= to) break;
    std::int64_t stop = to;
    if (tier != Tier::minute) {
      const auto newest = newestBucketLocked(tier, to);
      stop = newest ? std::min(to, detail::plusSaturating(*newest, tierSeconds(tier))) : cursor;
    }
    if (cursor < stop) spans.push_back({tier, cursor, stop});
    cursor = std::max(cursor, stop);
    if (tier == Tier::minute) break;
  }
  return spans;
}

Tier SQLiteHistoryStore::finerTier(Tier tier) { return tier == Tier::hour ? Tier::quarter : Tier::minute; }

std::optional<std::int64_t> SQLiteHistoryStore::newestBucketLocked(Tier tier, std::int64_t before) {
  // Every minute written has a row of the whole machine, so its rows show
  // how far the tier is rolled up.
  const auto sUse = db_->cached(fmt::format("SELECT MAX(t) FROM {} WHERE app = ? AND t < ?", tableName(tier)));
  detail::bindAll(*sUse, detail::wholeMachineKey, before);
  if (!sUse->executeStep()) return std::nullopt;
  return detail::optionalInteger(sUse->getColumn(0));
}

double SQLiteHistoryStore::tierTotalLocked(const std::vector<core::Metric>& metrics, Tier tier, std::int64_t from,
                                           std::int64_t to) {
  const auto table = tableName(tier);
  const QueryAppRows machineRows(tier, from, to);
  // The machine's own metrics come from its table, bucket by bucket.
  SQLite::Statement s(db_->db, fmt::format("{}SELECT TOTAL({})\nFROM {} AS x LEFT JOIN {} AS m ON m.t = x.t\n"
                                           "WHERE {} AND x.t >= ? AND x.t < ?",
                                           machineRows.with(), queryAmounts(metrics, "x", "m"), table,
                                           machineTableName(tier), machineRows.app("x")));
  machineRows.bind(s, detail::wholeMachineKey, from, to);
  if (!s.executeStep() || s.getColumn(0).isNull()) return 0.0;
  return s.getColumn(0).getDouble();
}

std::expected<std::optional<core::Date>, core::StoreError> SQLiteHistoryStore::firstRecorded() {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.firstRecorded(); })) return std::move(*answer);
  return guarded<std::optional<core::Date>>([&]() -> std::optional<core::Date> {
    SQLite::Transaction read(db_->db, SQLite::TransactionBehavior::DEFERRED);
    std::optional<std::int64_t> first;
    for (auto tier : {Tier::minute, Tier::quarter, Tier::hour}) {
      SQLite::Statement s(db_->db, fmt::format("SELECT MIN(t) FROM {} WHERE app = ?", tableName(tier)));
      detail::bindAll(s, detail::wholeMachineKey);
      s.executeStep();
      if (const auto value = detail::optionalInteger(s.getColumn(0)); value && (!first || *value < *first))
        first = value;
    }
    read.commit();
    if (!first) return std::nullopt;
    return detail::dateFromUnix(*first);
  });
}

// ---- battery ------------------------------------------------------------------

std::expected<std::vector<core::BatteryDay>, core::StoreError> SQLiteHistoryStore::batteryDays(std::int64_t days) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.batteryDays(days); })) return std::move(*answer);
  return guarded<std::vector<core::BatteryDay>>([&] {
    const auto cutoff =
        detail::clampedInt64(std::trunc(detail::unixSeconds(now_()) - static_cast<double>(queryDaysBack(days))));
    SQLite::Statement s(
        db_->db, "SELECT day, maxCapacity, cycles, secondsOnBattery FROM battery_day WHERE day >= ? ORDER BY day");
    detail::bindAll(s, cutoff);
    std::vector<core::BatteryDay> out;
    while (s.executeStep())
      out.push_back(core::BatteryDay{detail::dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64())),
                                     detail::optionalReal(s.getColumn(1)), detail::optionalInteger(s.getColumn(2)),
                                     s.getColumn(3).getDouble() / 60.0});
    return out;
  });
}

std::expected<std::vector<core::ChargerUse>, core::StoreError> SQLiteHistoryStore::chargerUses(std::int64_t days) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.chargerUses(days); })) return std::move(*answer);
  return guarded<std::vector<core::ChargerUse>>([&] {
    const auto cutoff =
        detail::clampedInt64(std::trunc(detail::unixSeconds(now_()) - static_cast<double>(queryDaysBack(days))));
    SQLite::Statement s(db_->db,
                        "SELECT day, watts, band, warm, busy, seconds, gained, deliveredWattSeconds, deliveredSeconds, "
                        "peakWatts FROM charger_use WHERE day >= ? ORDER BY day");
    detail::bindAll(s, cutoff);
    std::vector<core::ChargerUse> out;
    while (s.executeStep()) {
      core::ChargerUse use;
      use.day = detail::dateFromUnix(static_cast<std::int64_t>(s.getColumn(0).getInt64()));
      use.ratingWatts = s.getColumn(1).getInt64();
      use.condition.band = core::chargeBandFromRaw(s.getColumn(2).getInt64());
      const auto warm = s.getColumn(3).getInt64();
      if (warm >= 0) use.condition.isWarm = warm == 1;
      use.condition.isBusy = s.getColumn(4).getInt64() == 1;
      use.seconds = s.getColumn(5).getDouble();
      use.percentGained = s.getColumn(6).getDouble();
      use.deliveredWattSeconds = s.getColumn(7).getDouble();
      use.deliveredSeconds = s.getColumn(8).getDouble();
      use.peakWatts = detail::optionalReal(s.getColumn(9));
      out.push_back(use);
    }
    return out;
  });
}

std::expected<core::BatteryUse, core::StoreError> SQLiteHistoryStore::batteryUse(core::Date from, core::Date to,
                                                                                 std::int64_t limit) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.batteryUse(from, to, limit); }))
    return std::move(*answer);
  return guarded<core::BatteryUse>([&] {
    const auto f = detail::truncatedSeconds(from);
    const auto e = detail::truncatedSeconds(to);
    const std::int64_t whole = detail::wholeMachineKey;
    SQLite::Transaction read(db_->db, SQLite::TransactionBehavior::DEFERRED);
    // Read the way the totals are (see tierSpansLocked), so the last hour on
    // battery counts in a long window as in a short one.
    std::vector<core::AppTotal> rows;
    std::unordered_map<std::string, std::size_t> at;
    double onBattery = 0;
    double drained = 0;
    std::optional<double> reference;
    for (const auto& span : tierSpansLocked(coarseTierLocked(f), f, e)) {
      const auto tier = span.tier;
      const auto table = tableName(tier);
      SQLite::Statement apps(
          db_->db,
          fmt::format("SELECT app.app_id, app.name, app.bundleID, app.iconKey, app.kind,\n"
                      "       SUM(a.energyImpactAvg * s.onBatteryAvg * {2}) AS value\n"
                      "FROM {0} AS a\n"
                      "JOIN {1} AS s ON s.t = a.t\n"
                      "JOIN app ON app.id = a.app AND app.name IS NOT NULL\n"
                      "WHERE a.t >= ? AND a.t < ? AND a.app != ? AND s.onBatteryAvg > 0 AND a.energyImpactAvg IS NOT "
                      "NULL\n"
                      "GROUP BY a.app\n"
                      "HAVING value > 0",
                      table, machineTableName(tier), metricSecondsExpression("a", core::Metric::energyImpact)));
      detail::bindAll(apps, span.from, span.to, whole);
      while (apps.executeStep()) {
        core::AppTotal row{detail::identityFromColumns(apps, 0), apps.getColumn(5).getDouble()};
        const auto [entry, added] = at.emplace(row.app.id, rows.size());
        if (added) {
          rows.push_back(std::move(row));
        } else {
          rows[entry->second].value += row.value;
        }
      }

      // Spans come oldest first, so the levels go on in time order across them.
      SQLite::Statement readings(
          db_->db, fmt::format("SELECT onBatteryAvg AS onBattery, batteryLevelAvg AS level, {0} AS covered "
                               "FROM {1}\nWHERE t >= ? AND t < ? AND onBatteryAvg IS NOT NULL "
                               "ORDER BY t",
                               metricSecondsExpression(machineTableName(tier), core::Metric::onBattery),
                               machineTableName(tier)));
      detail::bindAll(readings, span.from, span.to);
      while (readings.executeStep()) {
        const double share = readings.getColumn(0).getDouble();
        const auto level = detail::optionalReal(readings.getColumn(1));
        const double covered = readings.getColumn(2).getDouble();
        onBattery += share * covered;
        if (share > 0.5 && level && reference && *reference > *level) drained += *reference - *level;
        if (level) reference = level;
      }
    }
    read.commit();
    std::sort(rows.begin(), rows.end(), [](const core::AppTotal& a, const core::AppTotal& b) {
      if (a.value != b.value) return a.value > b.value;
      return a.app.id < b.app.id;
    });
    double sum = 0;
    for (const auto& row : rows) sum += row.value;
    const auto kept =
        static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(rows.size())));
    rows.resize(kept);
    for (auto& row : rows) row.value = sum > 0 ? row.value / sum : 0;
    return core::BatteryUse{std::move(rows), onBattery, drained};
  });
}

std::expected<std::optional<core::Date>, core::StoreError> SQLiteHistoryStore::onBatterySince(core::Date now) {
  if (auto answer = onReader([&](SQLiteHistoryStore& r) { return r.onBatterySince(now); })) return std::move(*answer);
  return guarded<std::optional<core::Date>>([&]() -> std::optional<core::Date> {
    const auto n = detail::truncatedSeconds(now);
    const auto w = detail::minusSaturating(n, 172'800);
    SQLite::Transaction read(db_->db, SQLite::TransactionBehavior::DEFERRED);
    std::optional<std::int64_t> onPower;
    {
      SQLite::Statement s(db_->db,
                          "SELECT MAX(t) + 60 FROM minute_machine WHERE t >= ? AND t < ? AND onBatteryAvg < 0.5");
      detail::bindAll(s, w, n);
      s.executeStep();
      onPower = detail::optionalInteger(s.getColumn(0));
    }
    if (!onPower) {
      SQLite::Statement s(db_->db, "SELECT MAX(t) + 900 FROM quarter_machine WHERE t < ? AND onBatteryAvg < 0.5");
      detail::bindAll(s, w);
      s.executeStep();
      onPower = detail::optionalInteger(s.getColumn(0));
    }
    const std::int64_t h = onPower.value_or(std::numeric_limits<std::int64_t>::min());
    SQLite::Statement s(db_->db,
                        "SELECT MIN(t) FROM (\n"
                        "    SELECT t FROM minute_machine WHERE t >= ? AND t < ? AND onBatteryAvg >= 0.5\n"
                        "    UNION ALL\n"
                        "    SELECT t FROM quarter_machine WHERE t >= ? AND t < ? AND onBatteryAvg >= 0.5\n"
                        ")");
    detail::bindAll(s, std::max(h, w), n, h, w);
    s.executeStep();
    const auto first = detail::optionalInteger(s.getColumn(0));
    read.commit();
    if (!first) return std::nullopt;
    return detail::dateFromUnix(*first);
  });
}

}  // namespace ombrelith::history
