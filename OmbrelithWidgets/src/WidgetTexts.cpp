/*
 * Builds the short strings and small numbers that the widgets show: percentages, memory, battery
 * state, the day's summary, hour labels and the age of the figures. Each call works from its
 * arguments alone, except that an empty locale falls back to the current one in the functions that
 * go through widgetLocale. Sentences come from the module's string catalog through widgetText,
 * while numbers, hours and durations are formatted first and then placed in them. The one piece of
 * state kept between calls is the per-thread table of ICU formats in hourLabel. Missing or
 * unusable input gives a dash, a zero, an absent text or a plain number instead of an error.
 */
#include "OmbrelithWidgets/WidgetTexts.h"

#include <unicode/dtptngen.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Readouts/HistorySummaries.h"

namespace ombrelith::widgets {

namespace {

// Returns an owned string, not a view, because the ICU callers below need a null-terminated name
// from c_str().
std::string widgetLocale(std::string_view locale) {
  return locale.empty() ? core::currentLocaleName() : std::string(locale);
}

}  // namespace

const core::StringsCatalog& widgetStrings() { return core::StringsCatalog::forModule("OmbrelithWidgetKit"); }

std::string percentText(double percent, std::string_view locale) {
  return core::Formatters::percent(percent, 0, locale);
}

// An absent reading shows an en dash, so it can't be mistaken for a measured 0%.
std::string gpuText(const std::optional<double>& percent, std::string_view locale) {
  return percent ? percentText(*percent, locale) : std::string("\u2013");
}

std::string memoryText(std::uint64_t bytes, std::string_view locale) {
  return core::Formatters::memory(static_cast<double>(bytes), locale);
}

// Picks the nearest quarter, with the steps halfway between the symbols: 87.9 fails the test for
// 88, passes the one for 63 and gives 75percent. The tests must run from high to low. Charging
// wins over the level, so 5 percent on the charger still shows the bolt.
std::string batterySymbol(bool isCharging, double percent) {
  if (isCharging) return "battery.100percent.bolt";
  // A percent that is not a number fails every comparison: the empty symbol.
  if (percent >= 88) return "battery.100percent";
  if (percent >= 63) return "battery.75percent";
  if (percent >= 38) return "battery.50percent";
  if (percent >= 13) return "battery.25percent";
  return "battery.0percent";
}

std::string batteryStateText(bool isCharging, bool onAC) {
  // Translator: battery state under the percentage.
  if (isCharging) return widgetText("Charging");
  // Translator: battery state: plugged into a power adapter, not charging.
  if (onAC) return widgetText("On power");
  // Translator: battery state: running on the battery.
  return widgetText("On battery");
}

// Stays within 0 to 1 for the gauge: 5 of 20 bytes gives 0.25, and 40 of 20 would give 2 but is
// capped at 1. An unknown total of zero gives 0 before the division is reached.
double memoryFraction(const readouts::WidgetSnapshot& snapshot) {
  if (snapshot.memoryTotalBytes == 0) return 0;
  const double fraction =
      static_cast<double>(snapshot.memoryUsedBytes) / static_cast<double>(snapshot.memoryTotalBytes);
  if (std::isnan(fraction) || fraction < 0) return 0;
  return std::min(fraction, 1.0);
}

std::string dayDuration(double seconds, std::string_view locale) {
  return readouts::HistorySummaries::hoursMinutes(seconds, widgetLocale(locale));
}

std::optional<std::string> inUseText(double activeSeconds, std::string_view locale) {
  // Written as a negated comparison so that a value that is not a number also gives no text;
  // "activeSeconds < 60" would let it through.
  if (!(activeSeconds >= 60)) return std::nullopt;
  return widgetText("%@ in use", dayDuration(activeSeconds, locale));
}

// Counts the marks first, then lets the totals stored in the snapshot replace the counts for
// alerts and agents. Slowdowns are counted from marks alone.
std::string todaySummary(const readouts::WidgetSnapshot::Today& today, std::string_view locale) {
  std::int64_t slowdowns = 0;
  std::int64_t alertMarks = 0;
  double agentMarks = 0;
  for (const auto& mark : today.marks) {
    if (mark.kind == "slowdown") ++slowdowns;
    if (mark.kind == "alert") ++alertMarks;
    // An agent mark without an end adds no time: marks of 0 to 1800 and of 5000 with no end sum to
    // 1800 seconds, shown as 30m.
    if (mark.kind == "agent" && mark.end)
      agentMarks += core::referenceSeconds(*mark.end) - core::referenceSeconds(mark.start);
  }
  // A stored total wins even when it is zero: with alertCount 0 and two alert marks, no alerts are
  // shown. The marks count only when the total is absent.
  const std::int64_t alerts = today.alertCount.value_or(alertMarks);
  const double agentSeconds = today.agentSeconds.value_or(agentMarks);

  std::vector<std::string> parts;
  if (slowdowns >= 1) parts.push_back(widgetText("Slowdowns: %lld", slowdowns));
  if (alerts >= 1) parts.push_back(widgetText("Alerts: %lld", alerts));
  // Under a minute the part is dropped, since the text counts in hours and minutes.
  if (agentSeconds >= 60) parts.push_back(widgetText("Agents: %@", dayDuration(agentSeconds, locale)));
  if (parts.empty()) return widgetText("A quiet day so far");
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += " \u00B7 ";
    out += part;
  }
  return out;
}

std::string hourLabel(core::Date at, const core::LocalCalendar& calendar, std::string_view locale) {
  const std::string name = widgetLocale(locale);
  // Making the pattern generator and the format is most of the work, and the
  // ribbon asks four times a draw: one format per locale and zone, per thread
  // (a format is not to be shared between threads).
  thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<icu::SimpleDateFormat>> formats;
  // The first use of a key inserts a null pointer. A failure below returns with the entry still
  // null, so the next call tries again. The zone is part of the key because the format carries its
  // own time zone.
  auto& format = formats[{name, calendar.timeZoneID()}];
  if (!format) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(name.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    // Without locale data the label falls back to the calendar's bare hour number.
    if (U_FAILURE(status)) return std::to_string(calendar.parts(at).hour);
    // The hour alone, with the locale's day-period marker where it uses one.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"j"), status);
    auto made = std::make_unique<icu::SimpleDateFormat>(pattern, icuLocale, status);
    if (U_FAILURE(status)) return std::to_string(calendar.parts(at).hour);
    // The format takes ownership of the zone that createTimeZone allocates, so nothing here
    // deletes it.
    made->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneID())));
    format = std::move(made);
  }
  icu::UnicodeString text;
  // ICU counts time in milliseconds since the Unix epoch, hence the factor.
  format->format(core::ReferenceClock::toUnixSeconds(at) * 1000.0, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string updatedAgoText(core::Date updatedAt, core::Date now, std::string_view locale) {
  const double age = core::referenceSeconds(now) - core::referenceSeconds(updatedAt);
  // At least one minute: an age of 10 seconds truncates to 0 and is raised to 1, as is a negative
  // age when the clock was set back. An age that is not finite is caught before the cast, which
  // would be undefined for it.
  const auto minutes = std::max<std::int64_t>(1, std::isfinite(age) ? static_cast<std::int64_t>(age / 60) : 1);
  const std::string name = widgetLocale(locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureFormat format(icu::Locale(name.c_str()), UMEASFMT_WIDTH_WIDE, status);
  std::vector<icu::Measure> measures;
  if (minutes >= 60)
    measures.emplace_back(icu::Formattable(static_cast<int64_t>(minutes / 60)), icu::MeasureUnit::createHour(status),
                          status);
  // Whole hours leave the minutes out: 65 minutes gives an hour and 5 minutes, 120 gives just 2
  // hours.
  if (minutes < 60 || minutes % 60 != 0)
    measures.emplace_back(icu::Formattable(static_cast<int64_t>(minutes % 60 == 0 ? minutes : minutes % 60)),
                          icu::MeasureUnit::createMinute(status), status);
  icu::UnicodeString text;
  icu::FieldPosition position;
  // One status runs through all the ICU calls, and a failure in an earlier one stays in it, so
  // testing here covers the format and every measure made above.
  if (U_SUCCESS(status))
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
  std::string span;
  if (U_SUCCESS(status))
    text.toUTF8String(span);
  else
    span = std::to_string(minutes) + " min";
  return widgetText("Updated %@ ago", span);
}

}  // namespace ombrelith::widgets
