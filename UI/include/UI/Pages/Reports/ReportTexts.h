#pragma once

// The small text rules of the usage report: its title, its date range (which
// also names the saved file) and the wording of a change against the period
// before. Durations read through Formatters::hoursAndMinutes. Current locale.

#include <string>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/UsageReport.h"

namespace ombrelith::ui {

// "Your computer this week" or "Your computer this month".
std::string reportTitle(const core::UsageReport& report);

// The report's span as a date interval of abbreviated month, day and year,
// the parts both ends share written once ("Mar 3 – 9, 2026",
// "Dec 29, 2025 – Jan 4, 2026").
std::string reportRange(const core::UsageReport& report,
                        const core::LocalCalendar& calendar = core::LocalCalendar::current());

// A relative change (0.12 is 12 % more) as words: "About the same as the
// period before" under half a percent either way (or not a number), else
// "12% more than the period before" or "30% less than the period before".
std::string changeText(double change);

}  // namespace ombrelith::ui
