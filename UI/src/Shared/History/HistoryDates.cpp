/*
 * Turns instants, spans of time and lists into text in the user's language through ICU. The public
 * functions take the locale from core::currentLocaleName at each call and the zone from the
 * calendar passed in, and hand ICU's objects to a few helpers that own them and convert the result
 * to UTF-8. ICU failures give an empty string, except in andList, which falls back to the core
 * formatter. The only state kept between calls is the per-thread store of formats in skeleton.
 */
#include "Shared/History/HistoryDates.h"

#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtintrv.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::ui::HistoryDates {

namespace {

std::string datesUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale datesLocale() { return icu::Locale(core::currentLocaleName().c_str()); }

// ICU counts milliseconds from 1970, while core::Date counts from its own reference date, so the
// value goes through Unix seconds.
UDate datesMillis(core::Date date) { return core::ReferenceClock::toUnixSeconds(date) * 1000.0; }

// The caller owns the returned zone; here it goes straight to adoptTimeZone, which takes it over.
icu::TimeZone* datesZone(const core::LocalCalendar& zone) {
  return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.timeZoneID()));
}

// Takes ownership of the raw format, so it is freed on the early return as well. ICU returns null
// when it cannot make a format, and a date that is not finite has no text; both give an empty
// string.
std::string datesFormat(icu::DateFormat* raw, core::Date at, const core::LocalCalendar& zone) {
  std::unique_ptr<icu::DateFormat> format(raw);
  if (!format || !std::isfinite(core::referenceSeconds(at))) return {};
  format->adoptTimeZone(datesZone(zone));
  icu::UnicodeString out;
  format->format(datesMillis(at), out);
  return datesUTF8(out);
}

using UnitMaker = icu::MeasureUnit* (*)(UErrorCode&);

// Writes counts with their units, such as hours and minutes, as one phrase. Each maker returns a
// new unit that the Measure built from it takes over, so nothing is deleted here. One status runs
// through all the calls and keeps the first failure, so checking it around the formatting is
// enough.
std::string datesMeasures(const std::vector<std::pair<double, UnitMaker>>& parts, UMeasureFormatWidth width) {
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureFormat format(datesLocale(), width, status);
  std::vector<icu::Measure> measures;
  measures.reserve(parts.size());
  for (const auto& [count, make] : parts) measures.emplace_back(icu::Formattable(count), make(status), status);
  icu::UnicodeString out;
  icu::FieldPosition position;
  if (U_SUCCESS(status))
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), out, position, status);
  if (U_FAILURE(status)) return {};
  return datesUTF8(out);
}

// NaN, infinity and negative spans become 0, so the callers can divide and floor without checks of
// their own.
double datesWhole(double seconds) { return std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0; }

}  // namespace

std::string shortTime(core::Date at, const core::LocalCalendar& zone) {
  return datesFormat(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, datesLocale()), at, zone);
}

std::string abbreviatedDate(core::Date at, const core::LocalCalendar& zone) {
  return datesFormat(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, datesLocale()), at, zone);
}

std::string abbreviatedDateTime(core::Date at, const core::LocalCalendar& zone) {
  return datesFormat(
      icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, datesLocale()), at,
      zone);
}

std::string skeleton(core::Date at, const core::LocalCalendar& zone, std::u16string_view pattern) {
  // Making the pattern generator costs about a millisecond, and charts write
  // a label per axis mark at every paint: each thread keeps the formats it
  // made, one per locale and pattern, and sets the zone only when it changes.
  struct Made {
    std::unique_ptr<icu::SimpleDateFormat> format;  // none when the locale or pattern failed
    std::string zoneID;
  };
  // Being per thread, the map needs no lock. The locale name is part of the key, so a change of
  // language makes new formats instead of reusing the old ones.
  thread_local std::map<std::pair<std::string, std::u16string>, Made> made;
  if (!std::isfinite(core::referenceSeconds(at))) return {};
  const std::string localeName = core::currentLocaleName();
  // The entry is in the map before its format is built. If a step below fails it stays without
  // one, and later calls with the same key return an empty string at once instead of trying again.
  auto [found, fresh] = made.try_emplace({localeName, std::u16string(pattern)});
  Made& entry = found->second;
  if (fresh) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(localeName.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) return {};
    // The pattern names only the wanted fields; the generator picks their order and punctuation
    // for the locale. "j" stands for the hour in the locale's own 12- or 24-hour style.
    const icu::UnicodeString best =
        generator->getBestPattern(icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())), status);
    if (U_FAILURE(status)) return {};
    auto format = std::make_unique<icu::SimpleDateFormat>(best, locale, status);
    if (U_FAILURE(status)) return {};
    entry.format = std::move(format);
  }
  if (!entry.format) return {};
  // A cached format keeps the zone of its last use. The format and zoneID must change together, or
  // a label would be written in the zone of an earlier call.
  if (entry.zoneID != zone.timeZoneID()) {
    entry.format->adoptTimeZone(datesZone(zone));
    entry.zoneID = zone.timeZoneID();
  }
  icu::UnicodeString out;
  entry.format->format(datesMillis(at), out);
  return datesUTF8(out);
}

// Writes two dates as one range, where ICU gives the parts they share only once. The format is
// made anew at each call, so this costs more than a cached skeleton label.
std::string interval(core::Date from, core::Date to, const core::LocalCalendar& zone, std::u16string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateIntervalFormat> format(icu::DateIntervalFormat::createInstance(
      icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())), datesLocale(), status));
  if (U_FAILURE(status) || !format) return {};
  format->adoptTimeZone(datesZone(zone));
  const icu::DateInterval span(datesMillis(from), datesMillis(to));
  icu::UnicodeString out;
  icu::FieldPosition position;
  format->format(&span, out, position, status);
  if (U_FAILURE(status)) return {};
  return datesUTF8(out);
}

// Weekdays run from 1 for Sunday to 7 for Saturday; other numbers give an empty string. The short
// form is the standalone one, meant for a name outside a full date.
std::string weekdayName(int weekday, bool full) {
  if (weekday < 1 || weekday > 7) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(datesLocale(), status);
  if (U_FAILURE(status)) return {};
  int32_t count = 0;
  const icu::UnicodeString* names =
      full ? symbols.getWeekdays(count)
           : symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
  if (weekday >= count) return {};
  return datesUTF8(names[weekday]);  // ICU's list starts with an empty entry: Sunday is 1
}

// Past times give a negative count and future times a positive one. 90'000 seconds ago passes the
// day limit, -1.04 rounds to -1, and English reads "yesterday".
std::string relative(core::Date at, core::Date now) {
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter format(datesLocale(), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return {};
  const double seconds = core::referenceSeconds(at) - core::referenceSeconds(now);
  const double magnitude = std::abs(seconds);
  URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
  double step = 1;
  // The unit is chosen before rounding, so 3'599 seconds stays in minutes and reads as 60 minutes,
  // not 1 hour. Weeks are the largest unit: 30 days round to 4 weeks.
  if (magnitude >= 604'800) {
    unit = UDAT_REL_UNIT_WEEK;
    step = 604'800;
  } else if (magnitude >= 86'400) {
    unit = UDAT_REL_UNIT_DAY;
    step = 86'400;
  } else if (magnitude >= 3'600) {
    unit = UDAT_REL_UNIT_HOUR;
    step = 3'600;
  } else if (magnitude >= 60) {
    unit = UDAT_REL_UNIT_MINUTE;
    step = 60;
  }
  icu::UnicodeString out;
  // The named form where the language has one ("yesterday").
  format.format(std::round(seconds / step), unit, out, status);
  if (U_FAILURE(status)) return {};
  return datesUTF8(out);
}

std::string narrowSeconds(double seconds) {
  // Negative spans show as zero. The order of the arguments matters: with 0.0 first, max also
  // returns zero for NaN.
  return datesMeasures({{std::round(std::max(0.0, seconds)), icu::MeasureUnit::createSecond}}, UMEASFMT_WIDTH_NARROW);
}

std::string hoursAndMinutesWide(double seconds) {
  // Rounding to minutes before splitting off the hours avoids a phrase like "1 hour, 60 minutes":
  // 7'190 seconds round to 120 minutes, exactly 2 hours. Under 30 seconds the result is zero and
  // the text empty.
  const double minutes = std::round(datesWhole(seconds) / 60);
  if (minutes <= 0) return {};
  const double hours = std::floor(minutes / 60);
  std::vector<std::pair<double, UnitMaker>> parts;
  if (hours > 0) parts.emplace_back(hours, icu::MeasureUnit::createHour);
  // A unit with a count of zero is left out. The total is above zero here, so at least one part
  // remains.
  if (minutes - hours * 60 > 0) parts.emplace_back(minutes - hours * 60, icu::MeasureUnit::createMinute);
  return datesMeasures(parts, UMEASFMT_WIDTH_WIDE);
}

// Whole units only, with the rest dropped: 13 days read as 1 week and 6 days as 6 days. Less than
// a day gives a count of 0 days, not an empty string.
std::string weeksOrDays(double seconds) {
  const double whole = datesWhole(seconds);
  const double weeks = std::floor(whole / 604'800);
  if (weeks > 0) return datesMeasures({{weeks, icu::MeasureUnit::createWeek}}, UMEASFMT_WIDTH_WIDE);
  return datesMeasures({{std::floor(whole / 86'400), icu::MeasureUnit::createDay}}, UMEASFMT_WIDTH_WIDE);
}

// From 24 months on, years are rounded to the nearest, so 30 months (2.5) read as 3 years. Below
// that a started month counts as a full one and the least is 1: 0.2 gives 1 month and 4.1 gives 5.
std::string monthsOrYears(double months) {
  if (months >= 24)
    return datesMeasures({{std::round(months / 12), icu::MeasureUnit::createYear}}, UMEASFMT_WIDTH_WIDE);
  return datesMeasures({{std::max(1.0, std::ceil(months)), icu::MeasureUnit::createMonth}}, UMEASFMT_WIDTH_WIDE);
}

std::string andList(const std::vector<std::string>& items, bool narrow) {
  if (!narrow) return core::Formatters::andList(items);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::ListFormatter> format(
      icu::ListFormatter::createInstance(datesLocale(), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_NARROW, status));
  // Without a narrow format the items still appear, joined in the usual style.
  if (U_FAILURE(status) || !format) return core::Formatters::andList(items);
  std::vector<icu::UnicodeString> texts;
  for (const auto& item : items) texts.push_back(icu::UnicodeString::fromUTF8(item));
  icu::UnicodeString out;
  format->format(texts.data(), static_cast<int32_t>(texts.size()), out, status);
  if (U_FAILURE(status)) return core::Formatters::andList(items);
  return datesUTF8(out);
}

}  // namespace ombrelith::ui::HistoryDates
