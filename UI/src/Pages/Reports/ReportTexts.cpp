/*
 * Words a usage report for display: a title by period, a date range for a calendar, and a sentence
 * comparing it with the period before.
 */
#include "UI/Pages/Reports/ReportTexts.h"

#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"

namespace ombrelith::ui {

std::string reportTitle(const core::UsageReport& report) {
  // Translator: report title.
  return report.period == core::UsageReport::Period::week ? uiText("Your computer this week")
                                                          : uiText("Your computer this month");
}

std::string reportRange(const core::UsageReport& report, const core::LocalCalendar& calendar) {
  return HistoryDates::interval(report.start, report.end, calendar, u"yMMMd");
}

// `change` is a fraction: 0.12 is passed on as 12 and -0.12 also as 12, because the wording
// carries the direction.
std::string changeText(double change) {
  // NaN compares false with everything, so without its own test it would end up as "less".
  if (std::isnan(change) || std::abs(change) < 0.005) return uiText("About the same as the period before");
  const std::string percent = core::Formatters::percent(std::abs(change) * 100, 0);
  return change > 0 ? uiText("%@ more than the period before", percent)
                    : uiText("%@ less than the period before", percent);
}

}  // namespace ombrelith::ui
