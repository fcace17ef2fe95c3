#pragma once

// Date and duration texts of alerts and digests, in the current locale. The
// figures themselves go through Formatters; these are the calendar forms
// Formatters has no call for.

#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"

namespace ombrelith::alerts {

// Whole weeks or whole days, the largest that is not zero, unit names
// spelled out ("3 days", "2 weeks"). What does not fill a day is dropped.
std::string weeksOrDays(double seconds);

// The abbreviated month and the day of the month ("Oct 29") in a zone.
std::string monthAndDay(core::Date date, std::string_view timeZoneID);

// The date in the abbreviated style without a time ("Oct 29, 2025").
std::string abbreviatedDate(core::Date date, std::string_view timeZoneID);

// The days from one date to another as an interval of abbreviated month and
// day ("Oct 29 – Nov 4").
std::string daySpan(core::Date from, core::Date to, std::string_view timeZoneID);

}  // namespace ombrelith::alerts
