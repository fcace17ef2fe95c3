#pragma once

// Two narrow contracts over the recorded history: daily values, series,
// rankings and totals between two dates, and the export of everything kept.
// The history database fulfils both; the simulated history the first.
//
// Every call blocks until the store answers; callers run them on the store's
// executor, never on the interface thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"
#include "Core/Records/StoreError.h"

namespace ombrelith::core {

// Every span runs from `from` (included) to `to` (excluded).
class DailyHistoryStore {
 public:
  virtual ~DailyHistoryStore() = default;

  // The metric for the whole machine over the last `days` × 86,400 seconds
  // (below 1 counts as 1): one value per calendar day on which it was
  // recorded, ascending by day.
  virtual std::expected<std::vector<DayValue>, StoreError> dailyValues(Metric metric, int days) = 0;

  // The recorded points of the metric for an app id (absent: the whole
  // machine) whose periods start in the span, ascending by time.
  virtual std::expected<std::vector<SeriesPoint>, StoreError> series(Metric metric,
                                                                     const std::optional<std::string>& app,
                                                                     Date from, Date to) = 0;

  // Each app's average level over the whole span, largest first, ties by app
  // id; at most `limit` (below 1: empty, without asking the record).
  virtual std::expected<std::vector<AppTotal>, StoreError> topApps(Metric metric, Date from, Date to,
                                                                   int limit) = 0;

  // Each app's amount of the listed metrics over the span (rates become
  // amounts), only amounts above 0, largest first, ties by app id; at most
  // `limit` (negative counts as 0).
  virtual std::expected<std::vector<AppTotal>, StoreError> appTotals(const std::vector<Metric>& metrics,
                                                                     Date from, Date to, int limit) = 0;

  // The same amount for the whole machine; 0 when nothing is recorded.
  virtual std::expected<double, StoreError> total(const std::vector<Metric>& metrics, Date from, Date to) = 0;

  // The start of the earliest period kept; absent when nothing is recorded.
  virtual std::expected<std::optional<Date>, StoreError> firstRecorded() = 0;
};

class HistoryExporting {
 public:
  virtual ~HistoryExporting() = default;

  // Writes the history as CSV to `file` (replacing what is there only once
  // every line is written) on the caller's thread and returns the number of
  // lines after the header. A refused permission fails with
  // StoreError::Kind::fileWriteNoPermission, any other file failure with
  // StoreError::Kind::file and its errno; a failure leaves `file` as it was.
  virtual std::expected<std::int64_t, StoreError> exportCSV(const std::filesystem::path& file) = 0;
};

}  // namespace ombrelith::core
