/*
 * Writes durations and dates as text in the current locale with ICU. Each public function builds
 * its formatter anew, so a changed locale applies from the next call, and gives an empty string
 * when the formatter can't be made. The date functions take a time zone ID, which decides the
 * calendar day a moment falls on.
 */
#include "AlertsFormats.h"

#include <unicode/datefmt.h>
#include <unicode/dtintrv.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Foundation/Localized.h"

namespace ombrelith::alerts {

namespace {

std::string formatsUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale formatsLocale() { return icu::Locale(core::currentLocaleName().c_str()); }

// ICU counts dates in milliseconds since 1970, so 1.5 seconds become 1500.
UDate formatsMillis(core::Date date) { return static_cast<UDate>(core::ReferenceClock::toUnixSeconds(date) * 1000.0); }

// Whole seconds of a span that may not be a number or may be negative.
double formatsWholeSeconds(double seconds) { return std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0; }

using UnitMaker = icu::MeasureUnit* (*)(UErrorCode&);

std::string formatsMeasures(const std::vector<std::pair<double, UnitMaker>>& parts, UMeasureFormatWidth width) {
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureFormat format(formatsLocale(), width, status);
  std::vector<icu::Measure> measures;
  measures.reserve(parts.size());
  // Each Measure takes ownership of the unit that make allocates.
  for (const auto& [count, make] : parts) measures.emplace_back(icu::Formattable(count), make(status), status);
  icu::UnicodeString out;
  icu::FieldPosition position;
  // ICU calls do nothing once status holds an error, so one check here covers the format and the
  // units.
  if (U_SUCCESS(status))
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), out, position, status);
  if (U_FAILURE(status)) return {};
  return formatsUTF8(out);
}

// A skeleton names the wanted fields, not their order: MMMd becomes MMM d in American English,
// while other locales may put the day first. An error gives null, which formatsDate turns into an
// empty string.
std::unique_ptr<icu::DateFormat> formatsSkeleton(const char16_t* skeleton) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = formatsLocale();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return nullptr;
  const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
  if (U_FAILURE(status)) return nullptr;
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return nullptr;
  return format;
}

std::string formatsDate(std::unique_ptr<icu::DateFormat> format, core::Date date, std::string_view timeZoneID) {
  if (!format) return {};
  // The format takes ownership of the zone. ICU answers an unknown ID with a zone that behaves as
  // GMT, not with null.
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
  icu::UnicodeString out;
  format->format(formatsMillis(date), out);
  return formatsUTF8(out);
}

}  // namespace

// Gives whole weeks, or days below one week, and drops the rest: 13 days are 1,123,200 seconds or
// 1.86 weeks and give 1 week, while 6 days stay 6 days. Less than a day, a negative span and NaN
// give 0 days.
std::string weeksOrDays(double seconds) {
  const double whole = formatsWholeSeconds(seconds);
  const double weeks = std::floor(whole / 604'800);
  if (weeks > 0) return formatsMeasures({{weeks, icu::MeasureUnit::createWeek}}, UMEASFMT_WIDTH_WIDE);
  return formatsMeasures({{std::floor(whole / 86'400), icu::MeasureUnit::createDay}}, UMEASFMT_WIDTH_WIDE);
}

// The year is left out; abbreviatedDate includes it.
std::string monthAndDay(core::Date date, std::string_view timeZoneID) {
  return formatsDate(formatsSkeleton(u"MMMd"), date, timeZoneID);
}

std::string abbreviatedDate(core::Date date, std::string_view timeZoneID) {
  return formatsDate(
      std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, formatsLocale())),
      date, timeZoneID);
}

// Formats both ends as one interval, so that what they share isn't repeated: in English, 3 and 7
// March share one month name, and two moments on the same day give a single date.
std::string daySpan(core::Date from, core::Date to, std::string_view timeZoneID) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateIntervalFormat> format(
      icu::DateIntervalFormat::createInstance(icu::UnicodeString(u"MMMd"), formatsLocale(), status));
  if (U_FAILURE(status) || !format) return {};
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
  const icu::DateInterval interval(formatsMillis(from), formatsMillis(to));
  icu::UnicodeString out;
  icu::FieldPosition position;
  format->format(&interval, out, position, status);
  if (U_FAILURE(status)) return {};
  return formatsUTF8(out);
}

}  // namespace ombrelith::alerts
