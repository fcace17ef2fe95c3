#pragma once

// The pieces every part of the history store shares: the connection with
// its statement cache, value binding with NULL for absent values, row
// decoding, time conversions and the error form of the database's failures.

#include <SQLiteCpp/SQLiteCpp.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/StoreError.h"
#include "History/SQLiteHistoryStore.h"

namespace ombrelith::history {

struct SQLiteHistoryStore::Connection {
  SQLite::Database db;
  bool isFile = false;
  // Statements kept prepared across calls: the ones run for every entry of a
  // save or every minute. Each use starts from a reset statement.
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements;

  Connection(const std::string& name, int flags, bool file) : db(name, flags), isFile(file) {}

  // Whether the file has the daily sums of the hour rows, as amounts over
  // covered seconds. A read-only connection may read a file an older
  // version wrote, which lacks them or has them by samples.
  bool hasDailySums(bool quarters = false) {
    auto& known = quarters ? quarterDailySums : dailySums;
    if (!known) known = hasSumsBySeconds(quarters ? "quarter_day" : "app_day");
    return *known;
  }
  bool hasSumsBySeconds(const char* table) {
    SQLite::Statement s(db,
                        "SELECT 1 FROM main.sqlite_master AS m, pragma_table_info(m.name) AS c\n"
                        "WHERE m.type = 'table' AND m.name = ? AND c.name = 'seconds'");
    s.bind(1, table);
    return s.executeStep();
  }
  std::optional<bool> dailySums;
  std::optional<bool> quarterDailySums;

  // Whether the file has the per-block sums of the minute rows; like the
  // daily sums, an older file read without migrating lacks them.
  bool hasMinuteBlockSums() {
    if (!minuteBlockSums) minuteBlockSums = hasSumsBySeconds("minute_block_sum");
    return *minuteBlockSums;
  }
  std::optional<bool> minuteBlockSums;

  // One use of a kept statement: taken reset and unbound, and reset again
  // when the use ends, however it ends. A statement left on a result row
  // keeps the connection's read snapshot of that moment, so every later
  // read would miss newer writes (and a write transaction could not
  // commit); every kept statement goes through this.
  class CachedUse {
   public:
    explicit CachedUse(SQLite::Statement& statement) : statement_(statement) {}
    ~CachedUse() { statement_.tryReset(); }
    CachedUse(const CachedUse&) = delete;
    CachedUse& operator=(const CachedUse&) = delete;

    SQLite::Statement& operator*() const { return statement_; }
    SQLite::Statement* operator->() const { return &statement_; }

   private:
    SQLite::Statement& statement_;
  };

  CachedUse cached(const std::string& sql) {
    auto& slot = statements[sql];
    if (!slot) slot = std::make_unique<SQLite::Statement>(db, sql);
    // A reset answers the error of the statement's last failed run; that
    // failure was already reported, so it must not fail this new run.
    slot->tryReset();
    slot->clearBindings();
    return CachedUse(*slot);
  }
};

namespace detail {

// The key of the whole machine's tier rows; apps have keys from 1 up.
inline constexpr std::int64_t wholeMachineKey = 0;

// The 900 s block of a minute row, as the minute table's index names it:
// SQLite uses an index on an expression only in a query that names the same
// expression (a table alias may go before it). Its length in seconds beside.
inline constexpr std::string_view minuteBlockOf = "t / 900";
inline constexpr std::int64_t minuteBlockSeconds = 900;

// SQL for the seconds that reported a metric over the rows of a group.
inline std::string reportedSecondsSum(core::Metric metric) {
  return "SUM(CASE WHEN " + std::string(columnStem(metric)) + "Avg IS NOT NULL THEN " +
         metricSecondsExpression("", metric) + " END)";
}

// SQL for the average of a metric over the rows of a group, each row weighed
// by the seconds that reported it, so the group holds exactly their amount
// (average × seconds); over rows that covered no time (first ticks alone)
// the plain mean. NULL when no row has a value.
inline std::string secondsWeightedAverage(core::Metric metric) {
  const std::string average = std::string(columnStem(metric)) + "Avg";
  return "COALESCE(SUM(" + average + " * " + metricSecondsExpression("", metric) + ") / NULLIF(" +
         reportedSecondsSum(metric) + ", 0), AVG(" + average + "))";
}

// SQL for the seconds a group's roll-up keeps of a metric of its own: none
// when the metric reported all of the group's seconds.
inline std::string ownSecondsOfGroup(core::Metric metric) {
  return "NULLIF(" + reportedSecondsSum(metric) + ", SUM(seconds))";
}

inline core::StoreError databaseError(const SQLite::Exception& e) {
  return core::StoreError{core::StoreError::Kind::database, e.getExtendedErrorCode(), e.what()};
}

// A real number as a 64-bit integer, NaN as 0 and out-of-range values at the
// nearest end, so no conversion is ever undefined.
inline std::int64_t clampedInt64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

inline double unixSeconds(core::Date date) { return core::ReferenceClock::toUnixSeconds(date); }
inline core::Date dateFromUnix(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }
inline core::Date dateFromUnix(std::int64_t seconds) { return dateFromUnix(static_cast<double>(seconds)); }
inline std::int64_t floorSeconds(core::Date date) { return clampedInt64(std::floor(unixSeconds(date))); }
inline std::int64_t ceilSeconds(core::Date date) { return clampedInt64(std::ceil(unixSeconds(date))); }
inline std::int64_t truncatedSeconds(core::Date date) { return clampedInt64(std::trunc(unixSeconds(date))); }

// a − b and a + b that stop at the 64-bit limits instead of overflowing.
inline std::int64_t minusSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return out;
}
inline std::int64_t plusSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

inline void bindValue(SQLite::Statement& s, int index, std::int64_t value) { s.bind(index, value); }
inline void bindValue(SQLite::Statement& s, int index, int value) { s.bind(index, value); }
inline void bindValue(SQLite::Statement& s, int index, double value) { s.bind(index, value); }
inline void bindValue(SQLite::Statement& s, int index, const std::string& value) { s.bind(index, value); }
inline void bindValue(SQLite::Statement& s, int index, std::string_view value) { s.bind(index, std::string(value)); }
inline void bindValue(SQLite::Statement& s, int index, const char* value) { s.bind(index, value); }
template <class T>
void bindValue(SQLite::Statement& s, int index, const std::optional<T>& value) {
  if (value) {
    bindValue(s, index, *value);
  } else {
    s.bind(index);
  }
}

template <class... Values>
void bindAll(SQLite::Statement& s, const Values&... values) {
  int index = 1;
  (bindValue(s, index++, values), ...);
}

inline std::optional<std::string> optionalText(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getString();
}
inline std::optional<double> optionalReal(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return c.getDouble();
}
inline std::optional<std::int64_t> optionalInteger(const SQLite::Column& c) {
  if (c.isNull()) return std::nullopt;
  return static_cast<std::int64_t>(c.getInt64());
}

// A stored kind text; anything but the four names reads as other.
core::AppIdentity::Kind kindFromText(std::string_view text);
std::string_view kindText(core::AppIdentity::Kind kind);

// The identity in five columns from `first` on: id, name, bundleID, iconKey, kind.
core::AppIdentity identityFromColumns(SQLite::Statement& s, int first);

// A unsigned count stored in a signed column: above the signed maximum it is
// kept at that maximum; read back, a negative value is 0.
inline std::int64_t storedCount(std::uint64_t value) {
  constexpr auto most = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(value > most ? most : value);
}
inline std::uint64_t countFromStored(std::int64_t value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

}  // namespace detail

struct SQLiteHistoryStore::Readers {
  static constexpr std::size_t most = 4;
  std::mutex lock;
  std::vector<std::unique_ptr<SQLiteHistoryStore>> idle;
  std::size_t opened = 0;
  bool failed = false;  // once a reader could not be opened, reads stay on the writer's connection
};

template <class Call>
auto SQLiteHistoryStore::onReader(Call&& call) -> std::optional<std::invoke_result_t<Call&, SQLiteHistoryStore&>> {
  auto reader = borrowReader();
  if (!reader) return std::nullopt;
  const auto generation = reader->readerGeneration_;
  auto answer = call(*reader);
  giveBack(std::move(reader));
  if (!answer) readerFailed(answer.error(), generation);
  return answer;
}

template <class T, class Body>
std::expected<T, core::StoreError> SQLiteHistoryStore::guarded(Body&& body) {
  std::lock_guard hold(lock_);
  try {
    if constexpr (std::is_void_v<T>) {
      body();
      return {};
    } else {
      return body();
    }
  } catch (const SQLite::Exception& e) {
    auto error = detail::databaseError(e);
    failedLocked(error.code);
    return std::unexpected(std::move(error));
  } catch (const std::bad_alloc&) {
    return std::unexpected(core::StoreError{core::StoreError::Kind::database, 7 /* SQLITE_NOMEM */, "out of memory"});
  }
}

}  // namespace ombrelith::history

namespace ombrelith::history::detail {

// Runs the first `count` migrations the database has not applied, in order,
// each in its own transaction together with the record of its name. Throws
// the first failure; that migration leaves nothing behind.
void runMigrations(SQLite::Database& db, std::size_t count, std::int64_t todayStart);

// The applied migrations the file records that this version does not know
// (a newer version wrote the file), in the order they were recorded; none
// for a file without the record.
std::vector<std::string> unknownMigrations(SQLite::Database& db);

// The error that refuses a file of a newer version, naming what it has.
core::StoreError newerVersionError(const std::vector<std::string>& unknown);

// The statement that sums the minute rows of the 900 s blocks after ?1 and
// before ?2 into their per-block sums, for blocks that have none there.
const std::string& minuteBlockFillSQL();

// On a connection that reads a file an older version wrote (apps by their
// text id), temporary views that show the tier tables and apps as the
// current schema has them, so every read works unchanged.
void readTextKeysAsIntegers(SQLite::Database& db);

// The views above, and views of the whole machine's own figures for a file
// written before they had tables of their own: every read then works on a
// file of any earlier version.
void readAsCurrentSchema(SQLite::Database& db);

}  // namespace ombrelith::history::detail
