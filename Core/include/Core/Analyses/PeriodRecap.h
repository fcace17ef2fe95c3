#pragma once

// A look back over one calendar month or year: how much the computer was
// used, the busiest days, the leading apps, the apps that came into use and
// those that fell away, coding-agent time and a few counts. The recap loader
// reads the history and fills the record; LookingBack holds its pure rules.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Developer/AgentUsage.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Reports/DayTotal.h"

namespace ombrelith::core {

class LocalCalendar;

struct PeriodRecap {
  enum class Span { month, year };

  Span span = Span::month;
  DateInterval interval;                        // the calendar month or year, clipped to now
  double activeSeconds = 0;                     // time apps were in front within the interval
  std::optional<double> previousActiveSeconds;  // the same over the span before, when known
  std::vector<DayTotal> busiestDays;            // most active first
  std::optional<DayTotal> busiestMonth;         // year recaps only, when a month had any use
  std::vector<AppTotal> topApps;                // seconds in front, most first
  std::vector<AppTotal> came;                   // newly in use, at most 5
  std::vector<AppTotal> went;                   // no longer in use, at most 5
  double agentSeconds = 0;
  std::optional<std::string> topAgentProject;
  std::int64_t slowdowns = 0;
  std::optional<std::int64_t> crashes;  // absent when no count was read
  double dataBytes = 0;                 // received and sent
  double writtenBytes = 0;              // written to disk
  std::int64_t notes = 0;
  std::optional<Date> recordingSince;  // set only when recording began inside the interval

  // (active − previous) ÷ previous; absent without an earlier figure of at
  // least an hour, and while the span is only partly recorded.
  std::optional<double> activeChange() const;
  // Under a minute of use, no top apps and no data moved.
  bool isEmpty() const;

  friend bool operator==(const PeriodRecap&, const PeriodRecap&) = default;
};
OMBRELITH_RECORD(PeriodRecap, span, interval, activeSeconds, previousActiveSeconds, busiestDays, busiestMonth, topApps,
                 came, went, agentSeconds, topAgentProject, slowdowns, crashes, dataBytes, writtenBytes, notes,
                 recordingSince);

struct LookingBack {
  LookingBack() = delete;

  static constexpr double cameAfter = 1'800;  // least time now for an app to have come
  static constexpr double wentAfter = 3'600;  // least time before for an app to have gone
  static constexpr std::size_t cameAndWentShown = 5;

  struct CameAndWent {
    std::vector<AppTotal> came;
    std::vector<AppTotal> went;
    friend bool operator==(const CameAndWent&, const CameAndWent&) = default;
  };

  struct AgentTime {
    double seconds = 0;
    std::optional<std::string> project;  // the one with the most minutes; absent when none is named
    friend bool operator==(const AgentTime&, const AgentTime&) = default;
  };

  // The calendar month or year holding `date`, its end clipped to `now` (a
  // span that begins after now has no length).
  static DateInterval interval(PeriodRecap::Span span, Date date, Date now, const LocalCalendar& calendar);
  // The whole month or year before the span that starts where `current` starts.
  static DateInterval previous(PeriodRecap::Span span, const DateInterval& current, const LocalCalendar& calendar);
  // Apps with at least cameAfter now and no entry before, and apps with at
  // least wentAfter before and no entry now; each in input order, at most 5.
  static CameAndWent cameAndWent(const std::vector<AppTotal>& current, const std::vector<AppTotal>& previous);
  // Days with any use, most first (the earlier day on a tie), at most `count`.
  static std::vector<DayTotal> busiest(const std::vector<DayTotal>& days, std::int64_t count);
  // Agent time with agents side by side in one quarter counted once, and the
  // project with the most minutes.
  static AgentTime agents(const std::vector<AgentUsage>& rows);
};
OMBRELITH_RECORD(LookingBack::CameAndWent, came, went);
OMBRELITH_RECORD(LookingBack::AgentTime, seconds, project);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::PeriodRecap::Span> {
  using S = ombrelith::core::PeriodRecap::Span;
  static constexpr std::array<std::pair<S, std::string_view>, 2> values{{{S::month, "month"}, {S::year, "year"}}};
};
