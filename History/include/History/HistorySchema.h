#pragma once

// The shape of the history database: its three tiers of figures, the names
// every statement builds its columns from, and the ordered, named migrations
// that create every table. Statements are only ever assembled from these
// closed lists (tiers and metrics); every value is bound.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Metric.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::history {

// The bucket sizes of the figure tables, finest first.
enum class Tier { minute, quarter, hour };

// The bucket length in seconds: 60, 900 or 3600.
constexpr std::int64_t tierSeconds(Tier tier) {
  switch (tier) {
    case Tier::minute:
      return 60;
    case Tier::quarter:
      return 900;
    case Tier::hour:
      return 3600;
  }
  return 60;
}

// The table that holds the tier: "minute", "quarter" or "hour".
std::string_view tableName(Tier tier);

// The start of the bucket holding a date, in whole seconds since 1970: a
// multiple of the tier's length, never after the date (also before 1970).
std::int64_t bucketStart(core::Date date, Tier tier);

// The stem of a metric's column pair (its case name); the columns are the
// stem + "Avg" and the stem + "Max".
std::string_view columnStem(core::Metric metric);

// Apps report the first nine metrics (CPU to energy impact); the others are
// the whole machine's alone. Those live in each tier's machine table, one
// row per bucket, instead of as empty columns of every app row.
inline constexpr std::size_t appMetricCount = 9;
constexpr bool isMachineOnly(core::Metric metric) { return static_cast<std::size_t>(metric) >= appMetricCount; }

// The whole machine's own figures of the tier: "minute_machine",
// "quarter_machine" or "hour_machine", keyed by the bucket's start.
std::string_view machineTableName(Tier tier);

// SQL for the seconds one row of the tier covers under a table alias: its
// `seconds` column, in every tier. A minute row covers the seconds its
// snapshots stood for and a quarter or hour row those of the rows it was
// rolled up from, so weighing by them adds up the same amount (average ×
// seconds) in every tier; `samples` and `minutes` only count rows.
std::string coveredSecondsExpression(std::string_view alias, Tier tier);

// Whether a metric's column pair may be empty in some rows (all but CPU,
// memory and disk reads and writes). Such a metric keeps, beside the pair,
// the seconds that reported it ("<stem>Seconds"), empty when that is the
// row's seconds, so that a bucket in which it came and went holds exactly
// the amount of the snapshots that had it.
bool keepsOwnSeconds(core::Metric metric);

// SQL for the seconds that reported a metric in one row under a table
// alias ("" for none): its own seconds where it keeps them and has some,
// else the row's. A row's amount of the metric is its average × these.
std::string metricSecondsExpression(std::string_view alias, core::Metric metric);

// The migration names, in the order they run. The list only grows at its
// end; an applied name is never changed.
const std::vector<std::string_view>& migrationNames();

// Applies the first `count` migrations (all of them when count is larger)
// that the file has not applied yet, each in a transaction of its own,
// creating the file when missing. `todayStart` is the start of the current
// local day in seconds since 1970 (one data migration caps figures of past
// days only). Stores run every migration when they open; this form builds
// databases of earlier versions.
std::expected<void, core::StoreError> migrateFile(const std::filesystem::path& file, std::size_t count,
                                                  std::int64_t todayStart);

}  // namespace ombrelith::history
