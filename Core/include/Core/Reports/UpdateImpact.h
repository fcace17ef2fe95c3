#pragma once

// How an installed update changed the whole machine's daily processor,
// memory and energy figures: the median of the days before against the days
// after, and the one change worth mentioning.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/InstalledUpdate.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {

struct UpdateImpact {
  struct Change {
    Metric metric = Metric::cpu;  // cpu, memory or energy
    double before = 0;            // median daily average before the update, in the metric's unit
    double after = 0;             // the same after it

    // after / before - 1, absent when before is not above 0.
    std::optional<double> fraction() const;

    friend bool operator==(const Change&, const Change&) = default;
  };

  InstalledUpdate update;
  std::int64_t daysBefore = 0;
  std::int64_t daysAfter = 0;
  std::vector<Change> changes;  // in the order cpu, memory, energy

  std::string id() const { return update.id(); }

  // The largest change (by the size of its logarithm) of at least 25 % whose
  // larger figure reaches a third of the metric's baseline floor.
  std::optional<Change> notable() const;
  // The notable change is an increase.
  bool isHeavier() const;

  friend bool operator==(const UpdateImpact&, const UpdateImpact&) = default;
};
OMBRELITH_RECORD(UpdateImpact::Change, metric, before, after);
OMBRELITH_RECORD(UpdateImpact, update, daysBefore, daysAfter, changes);

class LocalCalendar;

// The days around an installed update and their comparison. Below, D is the
// start of the installation day and T the start of today, both local.
struct UpdateComparison {
  UpdateComparison() = delete;

  // The whole machine's daily series, as the history answers them.
  using Daily = std::map<Metric, std::vector<DayValue>>;

  static constexpr int window = 7;  // days compared on each side
  static constexpr std::int64_t minimumDays = 2;
  static constexpr double threshold = 0.25;         // least relative change worth mentioning
  static constexpr std::int64_t comparableAge = 9;  // days after D within which a comparison may come
  static constexpr std::array<Metric, 3> metrics{Metric::cpu, Metric::memory, Metric::energy};

  // The days to read: the week before D through the week after it, never
  // reaching into today.
  static DateInterval span(const InstalledUpdate& update, Date now, const LocalCalendar& calendar);

  // Whether a comparison may still come: history reaches two whole days
  // before D and the installation is under nine days old.
  static bool mayCompare(const InstalledUpdate& update, std::optional<Date> firstRecorded, Date now,
                         const LocalCalendar& calendar);

  // The most days any series holds before D.
  static std::int64_t daysUsedBefore(const InstalledUpdate& update, const Daily& daily, const LocalCalendar& calendar);

  // The medians of up to seven days on each side (the installation day and
  // today on neither), for each metric with two days or more on both sides;
  // absent when no metric has.
  static std::optional<UpdateImpact> impact(const InstalledUpdate& update, const Daily& daily, Date now,
                                            const LocalCalendar& calendar);
};

}  // namespace ombrelith::core
