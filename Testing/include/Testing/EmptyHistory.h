#pragma once

// A history that records nothing and answers every query of the main
// protocol empty (a total of 0). A test's fake derives from it and overrides
// only what its test is about, or adds the other protocols it serves.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/Stores.h"

namespace ombrelith::testing {

class EmptyHistory : public core::HistoryStore {
 public:
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&,
                                                                         core::HistoryRange) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric, core::HistoryRange,
                                                                       std::int64_t) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(core::Metric, core::HistoryRange,
                                                                             std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> total(core::Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
};

}  // namespace ombrelith::testing
