/*
 * Stands in for the history database in the recorder tests. A recorder calls the store methods as
 * usual, accepted rows land in public vectors, and a test then compares those with what it
 * expects. The plain base class answers success with empty or zero values and has none of the row
 * interfaces, so it serves for a history that cannot keep a recorder's rows. Two public switches
 * make calls fail with one fixed error. Apart from the agent rows a test sets itself, reads answer
 * empty or zero whatever was saved.
 */
#pragma once

// A history that keeps in memory what the recorders write, and can be told
// to fail its reads or saves.

#include <algorithm>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Developer/BuildHistoryStore.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Records/Stores.h"

namespace ombrelith::recorders::testing {

// Only the snapshot contract: a history that keeps none of the recorders' rows.
class BareHistory : public core::HistoryStore {
 public:
  template <class T>
  using Result = std::expected<T, core::StoreError>;
  // An empty brace list builds a success here, not an error: std::expected starts out holding a
  // value.
  Result<void> record(const core::Snapshot&) override { return {}; }
  Result<std::vector<core::SeriesPoint>> series(core::Metric, const std::optional<std::string>&,
                                                core::HistoryRange) override {
    return {};
  }
  Result<std::vector<core::AppTotal>> topApps(core::Metric, core::HistoryRange, std::int64_t) override { return {}; }
  Result<std::vector<core::AppTotal>> topAppsBefore(core::Metric, core::HistoryRange, std::int64_t) override {
    return {};
  }
  Result<double> total(core::Metric, core::HistoryRange) override { return 0.0; }
  Result<void> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  Result<void> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
};

// One shared pointer can be handed over as core::HistoryStore while the recorder still reaches the
// row interface it writes to.
class FakeHistory final : public BareHistory,
                          public core::AgentHistoryStore,
                          public core::BuildHistoryStore,
                          public core::NetworkHistoryStore,
                          public core::FocusStore,
                          public core::AppLaunchStore,
                          public core::PowerEventStore {
 public:
  // Looked at by agentUsage() alone; the other reads succeed even while it is set.
  bool failReads = false;
  // Fails the save and merge calls of the row interfaces. The snapshot calls inherited from
  // BareHistory ignore it, so record() and flush() still succeed.
  bool failSaves = false;

  std::vector<std::vector<core::AgentUsage>> agentSaves;   // each call's rows
  std::vector<std::vector<core::AgentUsage>> agentMerges;  // each merging call's rows
  // Filled by the test: neither saving nor merging agent rows changes it.
  std::vector<core::AgentUsage> storedAgentRows;           // what agentUsage() answers
  int agentReads = 0;
  std::vector<core::BuildRun> runs;
  std::vector<core::NetworkChange> networkChanges;
  std::vector<core::WiFiReading> wifi;
  struct SavedSpan {
    std::string app;
    double start = 0, end = 0;  // seconds since the reference date
    friend bool operator==(const SavedSpan&, const SavedSpan&) = default;
  };
  std::vector<SavedSpan> spansSaved;
  std::vector<core::AppLaunch> launchesSaved;
  std::vector<core::PowerEvent> powerEventsSaved;

  // The rows are noted before the failure switch is looked at, so a refused call still shows as an
  // attempt. With failSaves set, one call leaves agentSaves at size 1, while one saveRun() leaves
  // runs empty.
  Result<void> saveAgentUsage(const std::vector<core::AgentUsage>& rows) override {
    agentSaves.push_back(rows);
    return saved();
  }
  Result<void> mergeAgentUsage(const std::vector<core::AgentUsage>& rows) override {
    agentMerges.push_back(rows);
    return saved();
  }
  // The date range is ignored, and the read is counted even when it then fails.
  Result<std::vector<core::AgentUsage>> agentUsage(core::Date, core::Date) override {
    ++agentReads;
    if (failReads) return std::unexpected(error());
    return storedAgentRows;
  }

  Result<void> saveRun(const core::BuildRun& run) override {
    if (failSaves) return std::unexpected(error());
    runs.push_back(run);
    return {};
  }
  Result<std::vector<core::BuildRun>> builds(core::Date, core::Date) override { return {}; }
  Result<std::vector<core::BuildRun>> tests(core::Date, core::Date) override { return {}; }

  Result<void> saveChange(const core::NetworkChange& change) override {
    if (failSaves) return std::unexpected(error());
    networkChanges.push_back(change);
    return {};
  }
  Result<std::vector<core::NetworkChange>> changes(core::Date, core::Date) override { return {}; }
  Result<void> saveWiFiMinute(const core::WiFiReading& reading) override {
    if (failSaves) return std::unexpected(error());
    wifi.push_back(reading);
    return {};
  }
  Result<std::vector<core::WiFiReading>> wifiMinutes(core::Date, core::Date) override { return {}; }

  Result<void> saveSpan(const core::AppIdentity& app, core::Date start, core::Date end) override {
    if (failSaves) return std::unexpected(error());
    // As the store: a span with the start of a saved one replaces it.
    const SavedSpan span{app.id, core::referenceSeconds(start), core::referenceSeconds(end)};
    // Only the start is compared, not the app, and the match is exact. Saving 0 to 60 and then 0
    // to 120 leaves one entry ending at 120, while a start that differs by a fraction of a second
    // adds a second entry.
    const auto same = std::ranges::find(spansSaved, span.start, &SavedSpan::start);
    if (same != spansSaved.end())
      *same = span;
    else
      spansSaved.push_back(span);
    return {};
  }
  Result<std::vector<core::AppTotal>> timeByApp(core::Date, core::Date, std::int64_t) override { return {}; }
  Result<double> totalTime(core::Date, core::Date) override { return 0.0; }
  Result<std::optional<core::Date>> firstStart() override { return std::nullopt; }
  Result<std::map<std::string, core::Date>> lastFrontByApp() override { return {}; }
  Result<std::vector<core::FocusStretch>> spans(core::Date, core::Date) override { return {}; }

  Result<void> saveLaunch(const core::AppLaunch& launch) override {
    if (failSaves) return std::unexpected(error());
    launchesSaved.push_back(launch);
    return {};
  }
  Result<std::vector<core::AppLaunch>> launches(core::Date, core::Date) override { return {}; }

  Result<void> savePowerEvent(const core::PowerEvent& event) override {
    if (failSaves) return std::unexpected(error());
    powerEventsSaved.push_back(event);
    return {};
  }
  Result<std::vector<core::PowerEvent>> powerEvents(std::int64_t) override { return {}; }
  using core::PowerEventStore::powerEvents;

 private:
  static core::StoreError error() { return {core::StoreError::Kind::database, 10, "disk I/O error"}; }
  Result<void> saved() {
    if (failSaves) return std::unexpected(error());
    return {};
  }
};

}  // namespace ombrelith::recorders::testing
