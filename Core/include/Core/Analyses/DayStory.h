#pragma once

// The day story: one day's recorded history turned into its events, in time
// order, and the rules that find spans in the day's series and sessions.

#include <vector>

#include "Core/Analyses/DayEvent.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Privacy/SensorChanges.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Slowdown/SlowSpell.h"

namespace ombrelith::core {

class LocalCalendar;

struct DayStory {
  DayStory() = delete;

  static constexpr double busyCPU = 50;                 // percent CPU of a busy bucket
  static constexpr double minimumBusy = 1800;           // seconds of the shortest busy event
  static constexpr double bigDownload = 2'000'000'000;  // bytes in one clock hour
  static constexpr double minimumScreenRecording = 60;  // seconds of the shortest screen-only use

  // The day's events, by start, and at one start by id. Entries outside the
  // day are left out (a time lies in the day from its start up to, not
  // including, its end); spans may run past the day's end. The calendar
  // gives the clock hours of the download rule.
  static std::vector<DayEvent> events(const DayStoryInputs& inputs, const LocalCalendar& calendar);

  // Runs of busy buckets (one quiet or missing bucket bridged), at least
  // minimumBusy long and overlapping no slow spell.
  static std::vector<DayEvent> busyEvents(const std::vector<SeriesPoint>& cpu, const std::vector<SlowSpell>& spells,
                                          double bucket);
  // A change between battery and external power at each neighbouring pair of
  // points whose states differ, with the level nearest in time.
  static std::vector<DayEvent> batteryEvents(const std::vector<SeriesPoint>& onBattery,
                                             const std::vector<SeriesPoint>& levels);
  // Runs of back-to-back clock hours each holding at least bigDownload bytes.
  static std::vector<DayEvent> downloadEvents(const std::vector<SeriesPoint>& netIn, double bucket,
                                              const LocalCalendar& calendar);
  // Hotspot sessions, wired and VPN sessions unless they held most of the
  // day, and real drop-outs (a minute or more, not beside a sleep).
  static std::vector<DayEvent> networkEvents(const std::vector<NetworkChange>& changes, DateInterval day);
  // Moments of sensor use that start in the day; the screen alone must last
  // minimumScreenRecording.
  static std::vector<DayEvent> sensorEvents(const std::vector<SensorChange>& changes, DateInterval day);
};

}  // namespace ombrelith::core
