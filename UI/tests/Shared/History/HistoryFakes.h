/*
 * Lets a history strip load from memory against a fixed clock. A test fills the public containers,
 * the model's reads hand them back whole, and the call log shows which reads came and in what
 * order. Writes report success and change nothing, so what a read returns depends only on what the
 * test assigned. The capabilities a store has come from its base classes, which is how the two
 * fakes differ.
 */
#pragma once

// Fake history stores for the History page's tests: one that answers what a
// test scripts (and can fail every call), one with the main protocol alone.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "Core/Analyses/HistoryNote.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Stores.h"
#include "Testing/EmptyDailyHistory.h"

namespace ombrelith::ui::history_fakes {

using core::Date;
using core::Metric;
using core::SeriesPoint;

// Fixed, so ages and bar edges don't depend on when the tests run; the strip fixture also hands it
// to the model as its clock.
inline const Date now = core::LocalCalendar("UTC").date(2026, 3, 4, 12);

// A history store that holds given series and rankings, counts its calls,
// can fail every call, and also keeps notes and answers per-span rankings.
class ScriptedHistory : public core::HistoryStore,
                        public ombrelith::testing::EmptyDailyHistory,
                        public core::NoteStore {
 public:
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  // Ignores the range, so trimming is left to the caller: with points 30, 2 and 1 hours old, a
  // 24-hour strip gets all three and must keep two.
  std::expected<std::vector<SeriesPoint>, core::StoreError> series(Metric metric, const std::optional<std::string>&,
                                                                   core::HistoryRange) override {
    // Logged before the failure check, so a failed read still counts as a call.
    calls.push_back(std::string("series ") + std::string(core::toString(metric)));
    if (fails) return std::unexpected(core::StoreError{});
    // A metric without a script gets an empty entry here, which reads as a success with no points.
    return points[metric];
  }
  // The limit is logged but not applied: 200 scripted apps all come back, even when 5 are asked
  // for.
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric metric, core::HistoryRange,
                                                                       std::int64_t limit) override {
    calls.push_back("top " + std::to_string(limit));
    if (fails) return std::unexpected(core::StoreError{});
    return ranking[metric];
  }
  // Apps are matched with `ranking` by id: 20 here against 40 there reads as +100%, and an app
  // missing here as new.
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(Metric metric, core::HistoryRange,
                                                                             std::int64_t limit) override {
    calls.push_back("before " + std::to_string(limit));
    if (fails) return std::unexpected(core::StoreError{});
    return previous[metric];
  }
  std::expected<double, core::StoreError> total(Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
  using EmptyDailyHistory::series;
  using EmptyDailyHistory::topApps;
  using EmptyDailyHistory::total;
  // The ranking for a pinned bar's span. Metric and dates are ignored, so any bar gives the same
  // `moment`.
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric, Date, Date, int limit) override {
    calls.push_back("moment " + std::to_string(limit));
    if (fails) return std::unexpected(core::StoreError{});
    return moment;
  }
  // Does not reach `kept`; a test that wants notes assigns them there.
  std::expected<void, core::StoreError> save(const core::HistoryNote&) override { return {}; }
  std::expected<void, core::StoreError> remove(const core::UUID&) override { return {}; }
  std::expected<std::vector<core::HistoryNote>, core::StoreError> notes(Date, Date) override {
    calls.push_back("notes");
    if (fails) return std::unexpected(core::StoreError{});
    return kept;
  }

  std::map<Metric, std::vector<SeriesPoint>> points;
  std::map<Metric, std::vector<core::AppTotal>> ranking, previous;
  std::vector<core::AppTotal> moment;
  std::vector<core::HistoryNote> kept;
  std::vector<std::string> calls;
  // Read at each call, so a test can load once, set this and reload to see the old figures go.
  // Only the reads that log themselves check it.
  bool fails = false;
};

// Only the main protocol: no notes, no per-span rankings.
class BareHistory : public core::HistoryStore {
 public:
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  std::expected<std::vector<SeriesPoint>, core::StoreError> series(Metric, const std::optional<std::string>&,
                                                                   core::HistoryRange) override {
    // One point an hour old, average 5 and maximum 9, for any metric, so the strip has a bar to
    // pin.
    return std::vector<SeriesPoint>{{now - std::chrono::hours(1), 5, 9}};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric, core::HistoryRange,
                                                                       std::int64_t) override {
    // An empty success, not an error.
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(Metric, core::HistoryRange,
                                                                             std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> total(Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
};

}  // namespace ombrelith::ui::history_fakes
