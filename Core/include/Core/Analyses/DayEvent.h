#pragma once

// What happened to the machine during one local day, as a list of events
// (sleeps and wakes, busy and slow stretches, power changes, big downloads,
// alerts, crashes, agent work, notable connections, notes and sensor uses),
// and everything recorded about a day that the story is built from.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Analyses/HistoryNote.h"
#include "Core/Developer/AgentUsage.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/Record.h"
#include "Core/Foundation/UUID.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Privacy/PrivacySensor.h"
#include "Core/Privacy/SensorChanges.h"
#include "Core/Records/Alert.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"
#include "Core/Slowdown/SlowSpell.h"

namespace ombrelith::core {

class LocalCalendar;

struct DayEvent {
  // The kinds, one type each, in their fixed order.
  struct Wake {
    std::optional<WakeCause> cause;  // absent when the system gave no reason
    friend bool operator==(const Wake&, const Wake&) = default;
  };
  struct Sleep {
    friend bool operator==(const Sleep&, const Sleep&) = default;
  };
  struct Busy {
    double peak = 0;  // the highest bucket average, percent CPU
    friend bool operator==(const Busy&, const Busy&) = default;
  };
  struct Slowdown {
    std::vector<SlowSpell::Cause> causes;
    friend bool operator==(const Slowdown&, const Slowdown&) = default;
  };
  struct Unplugged {
    std::optional<double> level;  // battery percent
    friend bool operator==(const Unplugged&, const Unplugged&) = default;
  };
  struct PluggedIn {
    std::optional<double> level;
    friend bool operator==(const PluggedIn&, const PluggedIn&) = default;
  };
  struct Download {
    double bytes = 0;
    friend bool operator==(const Download&, const Download&) = default;
  };
  struct AlertFired {
    std::string title;
    AppIdentity app;
    std::int64_t count = 0;  // alerts of this title during the day
    friend bool operator==(const AlertFired&, const AlertFired&) = default;
  };
  struct Crash {
    std::string app;  // the app's name
    bool hang = false;
    friend bool operator==(const Crash&, const Crash&) = default;
  };
  struct Agent {
    std::string name;
    std::string project;
    friend bool operator==(const Agent&, const Agent&) = default;
  };
  struct Network {
    NetworkKind kind = NetworkKind::offline;
    friend bool operator==(const Network&, const Network&) = default;
  };
  struct Note {
    UUID id;
    std::string text;
    friend bool operator==(const Note&, const Note&) = default;
  };
  struct Sensor {
    std::vector<PrivacySensor> sensors;
    std::optional<std::string> app;
    friend bool operator==(const Sensor&, const Sensor&) = default;
  };
  using Kind = std::variant<Wake, Sleep, Busy, Slowdown, Unplugged, PluggedIn, Download, AlertFired, Crash, Agent,
                            Network, Note, Sensor>;

  Date start;
  std::optional<Date> end;  // absent for a moment, and for a sensor use still running
  Kind kind;

  // The start as seconds since 1970 (shortest form that reads back, always
  // with a fractional part), a colon, then the kind's text. Events at one
  // instant are ordered by it.
  std::string id() const;
  // cpu for a busy stretch; memory for a slowdown whose first cause is
  // memory, cpu for any other slowdown; nothing for the other kinds.
  std::optional<Metric> appMetric() const;

  friend bool operator==(const DayEvent&, const DayEvent&) = default;
};
OMBRELITH_RECORD(DayEvent::Wake, cause);
OMBRELITH_RECORD(DayEvent::Sleep);
OMBRELITH_RECORD(DayEvent::Busy, peak);
OMBRELITH_RECORD(DayEvent::Slowdown, causes);
OMBRELITH_RECORD(DayEvent::Unplugged, level);
OMBRELITH_RECORD(DayEvent::PluggedIn, level);
OMBRELITH_RECORD(DayEvent::Download, bytes);
OMBRELITH_RECORD(DayEvent::AlertFired, title, app, count);
OMBRELITH_RECORD(DayEvent::Crash, app, hang);
OMBRELITH_RECORD(DayEvent::Agent, name, project);
OMBRELITH_RECORD(DayEvent::Network, kind);
OMBRELITH_RECORD(DayEvent::Note, id, text);
OMBRELITH_RECORD(DayEvent::Sensor, sensors, app);
OMBRELITH_RECORD(DayEvent, start, end, kind);

// The case name as spelled in code ("pluggedIn"), then the values in
// parentheses, labelled where the kind labels them: "busy(peak: 72.5)".
// Equal kinds give equal texts.
std::string kindText(const DayEvent::Kind& kind);
// The stable short code the widget's day marks carry ("plugged_in").
std::string_view code(const DayEvent::Kind& kind);
// The kind as one fixed English sentence, for the on-device assistant:
// "Busy, the processor up to 88%", "Downloaded 2.1 GB".
std::string englishText(const DayEvent::Kind& kind);

// Everything recorded about one day. The lists may be in any order and may
// hold entries of other days.
struct DayStoryInputs {
  DateInterval day;   // today's ends at the present moment
  double bucket = 0;  // seconds one series point stands for
  std::vector<PowerEvent> power;
  std::vector<SeriesPoint> cpu;
  std::vector<SeriesPoint> memoryPressure;
  std::vector<SeriesPoint> thermal;
  std::vector<SeriesPoint> onBattery;  // 0 on external power, 1 on battery, averaged per bucket
  std::vector<SeriesPoint> batteryLevel;
  std::vector<SeriesPoint> netIn;  // bytes per second
  std::vector<Alert> alerts;
  std::vector<CrashReport> crashes;
  std::vector<AgentUsage> agents;
  std::vector<NetworkChange> networkChanges;
  std::vector<HistoryNote> notes;
  std::vector<SensorChange> sensorChanges;

  DayStoryInputs(DateInterval day, double bucket) : day(day), bucket(bucket) {}
};

// What the day story reader returns for one day.
struct DayStoryResult {
  std::vector<DayEvent> events;  // in story order
  // For each busy or slowdown event that has ended, by the event's id: the
  // apps that used the most of its metric, largest first, at most three,
  // never the system's own. Other events have no entry.
  std::map<std::string, std::vector<AppIdentity>> apps;
  double activeSeconds = 0;
  double agentSeconds = 0;

  // One English line per event: "9:05–10:30: Busy, the processor up to 88%
  // (A, B)", times in the user's locale and time zone.
  std::vector<std::string> englishLines(const LocalCalendar& calendar) const;

  friend bool operator==(const DayStoryResult&, const DayStoryResult&) = default;
};

}  // namespace ombrelith::core
