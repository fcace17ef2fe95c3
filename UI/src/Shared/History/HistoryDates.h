#pragma once

// The date and time texts of the History page, written by ICU in the
// current locale for the zone of a calendar, so tests pin both.

#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {
class LocalCalendar;
}  // namespace ombrelith::core

namespace ombrelith::ui::HistoryDates {

// "2:15 PM"
std::string shortTime(core::Date at, const core::LocalCalendar& zone);
// "Mar 3, 2026"
std::string abbreviatedDate(core::Date at, const core::LocalCalendar& zone);
// "Mar 3, 2026, 2:15 PM"
std::string abbreviatedDateTime(core::Date at, const core::LocalCalendar& zone);
// A date written by an ICU skeleton ("MMMd" gives "Mar 3", "j" gives "3 PM").
std::string skeleton(core::Date at, const core::LocalCalendar& zone, std::u16string_view pattern);
// An interval by a skeleton ("MMMd": "Mar 3 – 9"; "jm": "2:10 – 2:45 PM").
std::string interval(core::Date from, core::Date to, const core::LocalCalendar& zone, std::u16string_view pattern);
// The full weekday name ("Tuesday") and the short one ("Tue") of a weekday
// number 1 (Sunday) … 7; empty outside.
std::string weekdayName(int weekday, bool full);
// "yesterday", "3 days ago": a date relative to now, named where the
// language has a name.
std::string relative(core::Date at, core::Date now);
// Narrow seconds ("45s").
std::string narrowSeconds(double seconds);
// Wide hours and minutes to the nearest minute, a unit that is zero left
// out ("7 hours, 32 minutes", "45 minutes"); empty for nothing.
std::string hoursAndMinutesWide(double seconds);
// Wide weeks or days, one unit ("3 weeks", "5 days").
std::string weeksOrDays(double seconds);
// Wide months or years, one unit: years from 24 months on ("2 years"),
// else whole months rounded up, at least one ("14 months").
std::string monthsOrYears(double months);
// "a, b and c" in the standard width, or the narrow one ("a, b, c").
std::string andList(const std::vector<std::string>& items, bool narrow);

}  // namespace ombrelith::ui::HistoryDates
