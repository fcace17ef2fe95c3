#pragma once

// Fakes for the Network tab's tests: history stores with and without the
// daily and network capabilities, and a timing whose reads and waits the
// test runs by hand.

#include <QCoreApplication>
#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Records/Stores.h"
#include "Testing/EmptyDailyHistory.h"
#include "Testing/EmptyHistory.h"
#include "UI/Shared/Network/NetworkTiming.h"

namespace ombrelith::ui::network_fakes {

inline core::Date at(double seconds) { return core::dateFromReference(800'000'000 + seconds); }

inline core::AppIdentity app(const std::string& id) {
  core::AppIdentity identity;
  identity.id = id;
  identity.name = id;
  return identity;
}

// Only the main protocol.
class BareHistory : public testing::EmptyHistory {};

// Daily totals and rankings as the test sets them; every call is logged.
class DailyHistory : public BareHistory, public ombrelith::testing::EmptyDailyHistory {
 public:
  using BareHistory::series;
  using BareHistory::topApps;
  using BareHistory::total;
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>& metrics, core::Date from,
                                                core::Date to) override {
    calls.push_back("total " + span(from, to) + metricsText(metrics));
    if (failTotals) return std::unexpected(core::StoreError{});
    return totalBytes;
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<core::Metric>& metrics,
                                                                         core::Date from, core::Date to,
                                                                         int limit) override {
    calls.push_back("apps " + span(from, to) + metricsText(metrics) + " " + std::to_string(limit));
    if (failApps) return std::unexpected(core::StoreError{});
    return apps;
  }

  static std::string span(core::Date from, core::Date to) {
    return std::to_string(static_cast<long long>(core::referenceSeconds(from) - 800'000'000)) + "-" +
           std::to_string(static_cast<long long>(core::referenceSeconds(to) - 800'000'000));
  }
  static std::string metricsText(const std::vector<core::Metric>& metrics) {
    std::string text;
    for (auto metric : metrics) text += " " + std::string(core::toString(metric));
    return text;
  }

  double totalBytes = 0;
  std::vector<core::AppTotal> apps;
  bool failTotals = false;
  bool failApps = false;
  std::vector<std::string> calls;
};

// The network history on top of the daily one.
class RecordedHistory : public DailyHistory, public core::NetworkHistoryStore {
 public:
  using DailyHistory::total;
  std::expected<void, core::StoreError> saveChange(const core::NetworkChange&) override { return {}; }
  std::expected<std::vector<core::NetworkChange>, core::StoreError> changes(core::Date from, core::Date to) override {
    calls.push_back("changes " + span(from, to));
    if (failChanges) return std::unexpected(core::StoreError{});
    return recordedChanges;
  }
  std::expected<void, core::StoreError> saveWiFiMinute(const core::WiFiReading&) override { return {}; }
  std::expected<std::vector<core::WiFiReading>, core::StoreError> wifiMinutes(core::Date from, core::Date to) override {
    calls.push_back("wifi " + span(from, to));
    if (failWiFi) return std::unexpected(core::StoreError{});
    return readings;
  }

  std::vector<core::NetworkChange> recordedChanges;
  std::vector<core::WiFiReading> readings;
  bool failChanges = false;
  bool failWiFi = false;
};

// The network history alone: no daily figures.
class NetworkOnlyHistory : public BareHistory, public core::NetworkHistoryStore {
 public:
  std::expected<void, core::StoreError> saveChange(const core::NetworkChange&) override { return {}; }
  std::expected<std::vector<core::NetworkChange>, core::StoreError> changes(core::Date, core::Date) override {
    return recordedChanges;
  }
  std::expected<void, core::StoreError> saveWiFiMinute(const core::WiFiReading&) override { return {}; }
  std::expected<std::vector<core::WiFiReading>, core::StoreError> wifiMinutes(core::Date, core::Date) override {
    return {};
  }
  std::vector<core::NetworkChange> recordedChanges;
};

// Reads wait in a queue until the test runs them; waits are kept with their
// length until the test fires them.
struct ManualTiming {
  std::deque<std::function<void()>> reads;
  std::vector<std::pair<core::Duration, std::function<void()>>> waits;

  NetworkTiming timing() {
    return {[this](std::function<void()> work) { reads.push_back(std::move(work)); },
            [this](core::Duration delay, std::function<void()> fire) { waits.emplace_back(delay, std::move(fire)); }};
  }
  // Runs the oldest read and delivers its answer.
  void runRead() {
    auto work = std::move(reads.front());
    reads.pop_front();
    work();
    QCoreApplication::processEvents();
  }
  void runReads() {
    while (!reads.empty()) runRead();
  }
  // Fires the oldest wait.
  void fireWait() {
    auto fire = std::move(waits.front().second);
    waits.erase(waits.begin());
    fire();
  }
};

// Reads run at once; no wait ever fires.
inline NetworkTiming immediateTiming() {
  return {[](std::function<void()> work) { work(); }, nullptr};
}

}  // namespace ombrelith::ui::network_fakes
