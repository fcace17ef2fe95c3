#pragma once

// A daily history that has recorded nothing: every query answers empty, a
// total of 0 and no first date. A test's fake overrides only the queries its
// test is about.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/HistoryStores.h"

namespace ombrelith::testing {

class EmptyDailyHistory : public core::DailyHistoryStore {
 public:
  std::expected<std::vector<core::DayValue>, core::StoreError> dailyValues(core::Metric, int) override { return {}; }
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&, core::Date,
                                                                         core::Date) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric, core::Date, core::Date,
                                                                       int) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<core::Metric>&, core::Date,
                                                                         core::Date, int) override {
    return {};
  }
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>&, core::Date, core::Date) override {
    return 0.0;
  }
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override { return std::nullopt; }
};

}  // namespace ombrelith::testing
