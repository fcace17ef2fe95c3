/*
 * Does calendar arithmetic in one time zone and locale on top of ICU's Gregorian calendar. The
 * constructor sets up a prototype; methods that set a time or fields do so on a clone of it, so a
 * const call leaves no trace in the object. Dates enter and leave ICU as milliseconds since 1970,
 * through the two helpers below. Copying clones the prototype too, and current() relies on this to
 * hand out copies of a calendar kept for each thread.
 */
#include "Core/Foundation/LocalCalendar.h"

#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <cmath>
#include <mutex>

namespace ombrelith::core {

namespace {
UDate toUDate(Date d) { return ReferenceClock::toUnixSeconds(d) * 1000.0; }
Date fromUDate(UDate u) { return ReferenceClock::fromUnixSeconds(u / 1000.0); }
}  // namespace

// ICU calendars are not safe to share between threads, so each call works on
// its own clone of the prototype.
struct LocalCalendar::Impl {
  // Must not change after construction: firstWeekday, weekdayNames, utcOffsetSeconds and
  // nextTransition read it without cloning.
  std::unique_ptr<icu::Calendar> prototype;
  std::unique_ptr<icu::Calendar> fresh() const { return std::unique_ptr<icu::Calendar>(prototype->clone()); }
};

LocalCalendar::LocalCalendar(std::string_view timeZoneID, std::string_view locale) : impl_(std::make_unique<Impl>()) {
  std::unique_ptr<icu::TimeZone> tz(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(timeZoneID.data(),
                                                                                  static_cast<int32_t>(timeZoneID.size())))));
  icu::UnicodeString id;
  // Read before the zone is released to the calendar below. ICU answers an unknown ID with a zone
  // named Etc/Unknown that behaves as GMT, not with null.
  tz->getID(id);
  id.toUTF8String(zone_);
  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the zone, even when it reports a failure, so deleting the
  // calendar frees both.
  auto* cal = new icu::GregorianCalendar(tz.release(), icu::Locale(std::string(locale).c_str()), status);
  if (U_FAILURE(status)) {
    delete cal;
    status = U_ZERO_ERROR;
    cal = new icu::GregorianCalendar(icu::TimeZone::getGMT()->clone(), status);
  }
  // Lets out-of-range fields roll over, and the option for skipped times works only in this mode.
  cal->setLenient(true);
  // A skipped local time moves forward by the gap; a repeated one takes the first.
  cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  impl_->prototype.reset(cal);
}

LocalCalendar LocalCalendar::current() {
  std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  tz->getID(id);
  std::string zone;
  id.toUTF8String(zone);
  const std::string_view locale = icu::Locale::getDefault().getName();
  // Asked at every snapshot: a calendar is a function of its zone and its
  // locale, so the last one made on this thread is copied while both stay
  // the same, and only a change of either builds a new one.
  struct Made {
    std::string zone;
    std::string locale;
    std::optional<LocalCalendar> calendar;
  };
  // One per thread, so neither the check nor the copy needs a lock.
  thread_local Made made;
  if (!made.calendar || made.zone != zone || made.locale != locale) {
    // Built before zone is moved from, since the constructor reads it through a view.
    made.calendar.emplace(zone, locale);
    made.zone = std::move(zone);
    made.locale = std::string(locale);
  }
  return *made.calendar;
}

LocalCalendar::LocalCalendar(const LocalCalendar& other)
    : zone_(other.zone_), impl_(std::make_unique<Impl>(Impl{other.impl_->fresh()})) {}

LocalCalendar& LocalCalendar::operator=(const LocalCalendar& other) {
  if (this != &other) {
    zone_ = other.zone_;
    impl_ = std::make_unique<Impl>(Impl{other.impl_->fresh()});
  }
  return *this;
}

// Defined where Impl is complete, as deleting it requires.
LocalCalendar::~LocalCalendar() = default;

DateParts LocalCalendar::parts(Date date) const {
  auto cal = impl_->fresh();
  UErrorCode s = U_ZERO_ERROR;
  cal->setTime(toUDate(date), s);
  DateParts p;
  // The extended year has no era: the year before 1 is 0, then -1. ICU counts months from 0, hence
  // the + 1 below, and weekdays from 1 for Sunday.
  p.year = cal->get(UCAL_EXTENDED_YEAR, s);
  p.month = cal->get(UCAL_MONTH, s) + 1;
  p.day = cal->get(UCAL_DAY_OF_MONTH, s);
  p.hour = cal->get(UCAL_HOUR_OF_DAY, s);
  p.minute = cal->get(UCAL_MINUTE, s);
  p.second = cal->get(UCAL_SECOND, s);
  p.weekday = cal->get(UCAL_DAY_OF_WEEK, s);
  return p;
}

Date LocalCalendar::date(int year, int month, int day, int hour, int minute, int second) const {
  auto cal = impl_->fresh();
  // The clone carries the time at which the prototype was made; without this its milliseconds
  // would end up in the result.
  cal->clear();
  cal->set(UCAL_EXTENDED_YEAR, year);
  // Month 13 becomes January of the next year.
  cal->set(UCAL_MONTH, month - 1);
  cal->set(UCAL_DAY_OF_MONTH, day);
  cal->set(UCAL_HOUR_OF_DAY, hour);
  cal->set(UCAL_MINUTE, minute);
  cal->set(UCAL_SECOND, second);
  UErrorCode s = U_ZERO_ERROR;
  return fromUDate(cal->getTime(s));
}

Date LocalCalendar::startOfDay(Date d) const {
  // Goes through the local date rather than through multiples of 24 hours, because a day on which
  // the clocks change can last 23 or 25.
  auto p = parts(d);
  return date(p.year, p.month, p.day);
}

Date LocalCalendar::addingDays(Date d, int days) const {
  auto cal = impl_->fresh();
  UErrorCode s = U_ZERO_ERROR;
  // ICU counts in milliseconds, so the fraction is set aside and added back to keep finer parts.
  // Floor keeps it non-negative: -0.25 splits into -1 and 0.75.
  double whole = std::floor(referenceSeconds(d));
  double fraction = referenceSeconds(d) - whole;
  cal->setTime(toUDate(dateFromReference(whole)), s);
  // Moves by calendar days and keeps the local time of day across a clock change.
  cal->add(UCAL_DATE, days, s);
  return dateFromReference(referenceSeconds(fromUDate(cal->getTime(s))) + fraction);
}

Date LocalCalendar::addingMonths(Date d, int months) const {
  auto cal = impl_->fresh();
  UErrorCode s = U_ZERO_ERROR;
  cal->setTime(toUDate(d), s);
  // A day that the target month lacks becomes its last day: 31 January plus one month is 28 or 29
  // February.
  cal->add(UCAL_MONTH, months, s);
  return fromUDate(cal->getTime(s));
}

int LocalCalendar::daysInMonth(int year, int month) const {
  auto cal = impl_->fresh();
  cal->clear();
  cal->set(UCAL_EXTENDED_YEAR, year);
  cal->set(UCAL_MONTH, month - 1);
  cal->set(UCAL_DAY_OF_MONTH, 1);
  UErrorCode s = U_ZERO_ERROR;
  return cal->getActualMaximum(UCAL_DAY_OF_MONTH, s);
}

int LocalCalendar::firstWeekday() const { return impl_->prototype->getFirstDayOfWeek(); }

std::vector<std::string> LocalCalendar::weekdayNames() const {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale locale = impl_->prototype->getLocale(ULOC_VALID_LOCALE, status);
  if (U_FAILURE(status)) return {};
  const icu::DateFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return {};
  int32_t count = 0;
  // ICU's list has an empty first entry, so that UCAL_SUNDAY (1) indexes Sunday.
  const icu::UnicodeString* names = symbols.getWeekdays(count);
  std::vector<std::string> out;
  // Sunday comes first whatever firstWeekday says, so the weekday w of DateParts is at index w -
  // 1.
  for (int32_t i = UCAL_SUNDAY; i < count; ++i) {
    std::string name;
    names[i].toUTF8String(name);
    out.push_back(std::move(name));
  }
  return out;
}

int LocalCalendar::utcOffsetSeconds(Date date) const {
  int32_t raw = 0, dst = 0;
  UErrorCode s = U_ZERO_ERROR;
  // The false says that the time is UTC, not local. Both parts come in milliseconds: 3600000 and
  // 3600000 make 7200 seconds.
  impl_->prototype->getTimeZone().getOffset(toUDate(date), false, raw, dst, s);
  return (raw + dst) / 1000;
}

std::optional<Date> LocalCalendar::nextTransition(Date date) const {
  // Only ICU's BasicTimeZone can list transitions.
  const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(&impl_->prototype->getTimeZone());
  if (!zone) return std::nullopt;
  icu::TimeZoneTransition transition;
  // The false excludes a transition at the date itself, so passing each result back in walks
  // through them. A zone with no later transition gives nothing.
  if (!zone->getNextTransition(toUDate(date), false, transition)) return std::nullopt;
  return fromUDate(transition.getTime());
}

}  // namespace ombrelith::core
