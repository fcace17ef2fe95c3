/*
 * Turns durations and dates into text in the current locale through ICU. A duration is split into
 * unit counts here and ICU only words them, while the date functions each build an ICU format and
 * pass it to one shared helper that sets the time zone and formats. A failure that ICU reports
 * yields an empty string, not an exception.
 */
#include "CheckupText.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Foundation/Localized.h"

namespace ombrelith::core::ruletext {

namespace {

std::string toUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale currentLocale() { return icu::Locale(currentLocaleName().c_str()); }

// Pairs a unit's length with the ICU factory for its name; the pointer the factory returns belongs
// to the caller.
struct UnitFacts {
  double seconds;
  icu::MeasureUnit* (*create)(UErrorCode&);
};

UnitFacts facts(Unit unit) {
  switch (unit) {
    case Unit::weeks: return {604'800, icu::MeasureUnit::createWeek};
    case Unit::days: return {86'400, icu::MeasureUnit::createDay};
    case Unit::hours: return {3'600, icu::MeasureUnit::createHour};
    case Unit::minutes: return {60, icu::MeasureUnit::createMinute};
  }
  return {60, icu::MeasureUnit::createMinute};
}

// Takes ownership of `format` and accepts null, which ICU's factories can return on failure.
std::string formatDate(Date date, std::string_view timeZoneID, std::unique_ptr<icu::DateFormat> format) {
  if (!format) return {};
  // ICU takes ownership of the zone. An unknown ID gives GMT rather than null.
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZoneID)));
  icu::UnicodeString out;
  // ICU counts dates in milliseconds since 1970.
  const double millis = ReferenceClock::toUnixSeconds(date) * 1000.0;
  format->format(static_cast<UDate>(millis), out);
  return toUTF8(out);
}

}  // namespace

std::string inUnits(double seconds, std::initializer_list<Unit> allowed, int maxUnits) {
  std::vector<Unit> units(allowed);
  std::sort(units.begin(), units.end());  // largest first: the enumeration runs from weeks down
  if (units.empty()) return {};
  // Whole seconds only; what does not fill the smallest unit is dropped.
  double rest = std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0;

  std::vector<std::pair<Unit, double>> parts;
  // With days, hours and minutes allowed, 90,061 seconds give 1 day (3,661 left), 1 hour (61 left)
  // and 1 minute; the last second is dropped. With `maxUnits` at 2 the minute goes too, cut and
  // not rounded.
  for (Unit unit : units) {
    const double size = facts(unit).seconds;
    const double count = std::floor(rest / size);
    rest -= count * size;
    if (count > 0) parts.emplace_back(unit, count);
  }
  if (parts.empty()) parts.emplace_back(units.back(), 0);
  // A limit of zero or less keeps all the parts.
  if (maxUnits > 0 && parts.size() > static_cast<std::size_t>(maxUnits))
    parts.resize(static_cast<std::size_t>(maxUnits));

  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureFormat format(currentLocale(), UMEASFMT_WIDTH_WIDE, status);
  std::vector<icu::Measure> measures;
  measures.reserve(parts.size());
  // Each Measure takes ownership of its new unit. ICU calls do nothing once `status` has failed,
  // so one check after the loop is enough.
  for (const auto& [unit, count] : parts)
    measures.emplace_back(icu::Formattable(count), facts(unit).create(status), status);
  icu::UnicodeString out;
  icu::FieldPosition position;
  if (U_SUCCESS(status))
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), out, position, status);
  if (U_FAILURE(status)) return {};
  return toUTF8(out);
}

std::string abbreviatedDate(Date date, std::string_view timeZoneID) {
  return formatDate(
      date, timeZoneID,
      std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, currentLocale())));
}

std::string monthAndYear(Date date, std::string_view timeZoneID) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = currentLocale();
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(locale, status));
  if (U_FAILURE(status)) return {};
  // The skeleton names the fields only; the locale's pattern sets their order and punctuation.
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(u"yMMM"), status);
  if (U_FAILURE(status)) return {};
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
  if (U_FAILURE(status)) return {};
  return formatDate(date, timeZoneID, std::move(format));
}

std::string dateAndTime(Date date, std::string_view timeZoneID) {
  return formatDate(date, timeZoneID,
                    std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                        icu::DateFormat::kMedium, icu::DateFormat::kShort, currentLocale())));
}

}  // namespace ombrelith::core::ruletext
