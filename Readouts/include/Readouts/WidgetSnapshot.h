#pragma once

// The widget snapshot file: the one channel through which the app hands its
// live figures to the widgets. The app writes "widget-snapshot.json" into the
// folder it shares with the widget program; the widgets read it on every
// refresh and show the figures, the top apps, a CPU sparkline and the today
// ribbon. Writer and reader share this one definition.
//
// The file is one compact UTF-8 JSON object with every object's keys in
// ascending order, dates as "YYYY-MM-DDTHH:MM:SSZ" (whole seconds, UTC) and
// absent fields left out. Reading is strict: a required field missing or of
// the wrong type, a date in another form, an unknown memory-pressure text or
// a version other than 1 make the whole file unreadable; unknown keys are
// ignored.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {
struct DayStoryResult;
}

namespace ombrelith::readouts {

// One event of today's ribbon.
struct WidgetDayMark {
  core::Date start;
  std::optional<core::Date> end;  // absent for an event without an end
  std::string kind;               // the day event's code ("wake", "plugged_in"...)

  friend bool operator==(const WidgetDayMark&, const WidgetDayMark&) = default;
};
OMBRELITH_RECORD(WidgetDayMark, start, end, kind);

struct WidgetSnapshot {
  struct Battery {
    double percent = 0;
    bool isCharging = false;
    bool onAC = false;  // the power source is the adapter

    friend bool operator==(const Battery&, const Battery&) = default;
  };

  struct TopApp {
    std::string name;
    std::optional<std::string> bundleID;
    double cpuPercent = 0;
    std::uint64_t memoryBytes = 0;

    friend bool operator==(const TopApp&, const TopApp&) = default;
  };

  struct Today {
    core::Date dayStart;  // the start of the local day the figures cover
    double activeSeconds = 0;
    std::vector<WidgetDayMark> marks;
    // Always present in a record built from a day story; a reader accepts a
    // file without them.
    std::optional<std::int64_t> alertCount;
    std::optional<double> agentSeconds;

    // Today's part of a day story: every event becomes a mark in the story's
    // order, and the alert count sums the counts the alert events carry.
    static Today fromDayStory(const core::DayStoryResult& story, core::Date dayStart);

    friend bool operator==(const Today&, const Today&) = default;
  };

  static constexpr std::int64_t currentVersion = 1;
  static constexpr std::string_view fileName = "widget-snapshot.json";
  static constexpr std::string_view widgetKind = "app.ombrelith.widget.system";
  static constexpr std::string_view todayWidgetKind = "app.ombrelith.widget.today";
  static constexpr std::string_view groupSuffix = "app.ombrelith";
  static constexpr double staleAfter = 5400;  // seconds
  static constexpr std::size_t historyLength = 30;
  static constexpr std::int64_t topAppCount = 3;

  std::int64_t version = currentVersion;
  core::Date updatedAt;  // when the live sample was taken
  double cpuPercent = 0;
  std::vector<double> cpuHistory;  // per-minute means, oldest first, at most historyLength
  std::uint64_t memoryUsedBytes = 0;
  std::uint64_t memoryTotalBytes = 0;
  core::MemoryPressure memoryPressure = core::MemoryPressure::normal;
  std::optional<Battery> battery;    // absent on a machine without one
  std::optional<double> gpuPercent;  // absent without a graphics reading
  std::vector<TopApp> topApps;       // highest CPU first, at most topAppCount
  std::optional<Today> today;        // absent until the app supplies today's figures

  // The record of a live sample: its figures, the newest historyLength values
  // of the history, and the top apps by CPU (system identities left out).
  static WidgetSnapshot fromSnapshot(const core::Snapshot& snapshot, const std::vector<double>& cpuHistory);

  // The application group of a team identifier: "<team>.app.ombrelith";
  // absent for an absent or empty identifier.
  static std::optional<std::string> appGroupIdentifier(const std::optional<std::string>& teamID);

  // Used over total memory in percent; 0 when the total is 0.
  double memoryUsedPercent() const;

  // True from staleAfter seconds after updatedAt on; never for a record from
  // the future.
  bool isStale(core::Date now) const;

  // The file's bytes. Fails, naming the field, when a figure is not finite:
  // JSON has no form for it.
  struct EncodingError {
    std::string field;
    std::string describe() const;
    friend bool operator==(const EncodingError&, const EncodingError&) = default;
  };
  std::expected<std::string, EncodingError> encoded() const;

  // The record in a file's bytes; nothing for any reading failure.
  static std::optional<WidgetSnapshot> decode(std::string_view bytes);
  // The record in a file; nothing when it cannot be read or decoded.
  static std::optional<WidgetSnapshot> load(const std::filesystem::path& file);

  friend bool operator==(const WidgetSnapshot&, const WidgetSnapshot&) = default;
};
OMBRELITH_RECORD(WidgetSnapshot::Battery, percent, isCharging, onAC);
OMBRELITH_RECORD(WidgetSnapshot::TopApp, name, bundleID, cpuPercent, memoryBytes);
OMBRELITH_RECORD(WidgetSnapshot::Today, dayStart, activeSeconds, marks, alertCount, agentSeconds);
OMBRELITH_RECORD(WidgetSnapshot, version, updatedAt, cpuPercent, cpuHistory, memoryUsedBytes, memoryTotalBytes,
                 memoryPressure, battery, gpuPercent, topApps, today);

OMBRELITH_JSON_CODING(WidgetDayMark);
OMBRELITH_JSON_CODING(WidgetSnapshot::Battery);
OMBRELITH_JSON_CODING(WidgetSnapshot::TopApp);
OMBRELITH_JSON_CODING(WidgetSnapshot::Today);
OMBRELITH_JSON_CODING(WidgetSnapshot);

}  // namespace ombrelith::readouts
