/*
 * Works out which monthly period a date falls in and how the data used compares with the
 * allowance. The period runs from one reset day to the next, and the projection and the period's
 * key are derived from its bounds. A budget read back from the preferences counts only when its
 * allowance is a finite number.
 */
#include "Core/Rules/DataBudget.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/StoredDataBudget.h"

namespace ombrelith::core {

namespace {

constexpr std::int64_t firstDay = 1;
constexpr std::int64_t lastDay = 31;
constexpr double oneDay = 86'400;

std::int64_t clampedDay(std::int64_t day) { return std::clamp(day, firstDay, lastDay); }

// The start of the reset day in the month that holds `date`.
Date resetMoment(Date date, std::int64_t resetDay, const LocalCalendar& calendar) {
  // A reset day past the month's end falls on its last day: 31 in April becomes min(30, 31), so 29
  // days are added to April 1.
  const auto parts = calendar.parts(date);
  const Date monthStart = calendar.date(parts.year, parts.month, 1);
  const std::int64_t day = std::min<std::int64_t>(calendar.daysInMonth(parts.year, parts.month), resetDay);
  return calendar.addingDays(monthStart, static_cast<int>(day - 1));
}

}  // namespace

DataBudget::DataBudget(double allowance, std::int64_t resetDay)
    : allowance(allowance), resetDay(clampedDay(resetDay)) {}

DateInterval DataBudget::period(Date date, const LocalCalendar& calendar) const {
  // A decoded budget keeps what was stored, so the day is limited here.
  const std::int64_t day = clampedDay(resetDay);
  const Date thisMonth = resetMoment(date, day, calendar);
  // With reset day 15, March 10 comes before March 15, so its period began on February 15.
  const Date start = thisMonth <= date ? thisMonth : resetMoment(calendar.addingMonths(date, -1), day, calendar);
  // Built from the reset day again, not from the day of `start`: for day 31, a period starting on
  // February 28 still ends on March 31.
  const Date end = resetMoment(calendar.addingMonths(start, 1), day, calendar);
  return DateInterval{start, std::max(start, end)};
}

double DataBudgetStatus::fraction() const { return budget.allowance > 0 ? used / budget.allowance : 0; }

std::optional<double> DataBudgetStatus::projected() const {
  const double elapsed = referenceSeconds(now) - referenceSeconds(period.start);
  const double length = period.seconds();
  // 10 GB used in 5 days of a 30-day period projects to 60 GB. Under one day elapsed gives no
  // projection.
  if (elapsed >= oneDay && length > 0) return used / elapsed * length;
  return std::nullopt;
}

std::string DataBudgetStatus::periodKey() const {
  const double unix = std::trunc(ReferenceClock::toUnixSeconds(period.start));
  // Converting a double outside the 64-bit range is undefined, so the value is held below 2^63,
  // about 9.22e18.
  const double bounded = std::isfinite(unix) ? std::clamp(unix, -9.0e18, 9.0e18) : 0;
  return "budget:" + std::to_string(static_cast<std::int64_t>(bounded));
}

OMBRELITH_JSON_FIELDS(DataBudget);

std::optional<DataBudget> storedDataBudget(const Preferences& defaults) {
  const auto text = defaults.jsonText(dataBudgetKey);
  if (!text) return std::nullopt;
  auto decoded = json::decodeText<DataBudget>(*text);
  // A null allowance decodes as not-a-number: no budget, as a missing one.
  if (!decoded || !std::isfinite(decoded->allowance)) return std::nullopt;
  return *decoded;
}

}  // namespace ombrelith::core
