#pragma once

// A monthly network allowance with the day of the month on which the count
// starts again, the period that holds any moment, and the state of one
// period: the share used, a projection and a key that names the period.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/DateInterval.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

class LocalCalendar;

struct DataBudget {
  double allowance = 0;       // bytes per period
  std::int64_t resetDay = 1;  // day of the month a period starts

  DataBudget() = default;
  // Keeps the allowance and limits the reset day to 1...31.
  DataBudget(double allowance, std::int64_t resetDay);

  // The period holding `date`: from the reset moment at or before it to the
  // next one. A reset day past the end of a short month falls on its last
  // day, at the start of that day. A stored reset day outside 1...31 counts
  // as the nearest of them.
  DateInterval period(Date date, const LocalCalendar& calendar) const;

  friend bool operator==(const DataBudget&, const DataBudget&) = default;
};
OMBRELITH_RECORD(DataBudget, allowance, resetDay);

// Decoding keeps the stored reset day as it is.
OMBRELITH_JSON_CODING(DataBudget);

struct DataBudgetStatus {
  DataBudget budget;
  DateInterval period;  // from DataBudget::period
  double used = 0;      // bytes so far in the period
  Date now;

  // used / allowance, not capped; 0 without an allowance.
  double fraction() const;
  // The bytes expected by the end of the period at the present pace; absent
  // during the period's first day.
  std::optional<double> projected() const;
  // "budget:" and the period start in whole seconds since 1970.
  std::string periodKey() const;

  friend bool operator==(const DataBudgetStatus&, const DataBudgetStatus&) = default;
};
OMBRELITH_RECORD(DataBudgetStatus, budget, period, used, now);

}  // namespace ombrelith::core
