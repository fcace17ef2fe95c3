#pragma once

// Calendar arithmetic in a given time zone (Gregorian). Every rule that thinks
// in local days, hours or months takes one of these, so tests pin the zone.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {

struct DateParts {
  int year = 0;
  int month = 0;    // 1...12
  int day = 0;      // 1...31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 0;  // 1 = Sunday ... 7 = Saturday
  friend bool operator==(const DateParts&, const DateParts&) = default;
};

class LocalCalendar {
 public:
  // A zone by its IANA name ("Europe/Berlin"); an unknown name falls back to
  // UTC and reports "Etc/Unknown" as its zone. The locale decides the first
  // day of the week.
  explicit LocalCalendar(std::string_view timeZoneID, std::string_view locale = "en_US");
  // The system's zone and the current locale.
  static LocalCalendar current();

  LocalCalendar(const LocalCalendar&);
  LocalCalendar& operator=(const LocalCalendar&);
  ~LocalCalendar();

  const std::string& timeZoneID() const { return zone_; }

  DateParts parts(Date date) const;
  // The instant of a local time. Times that a clock change skips move forward
  // by the gap; times it repeats take the first.
  Date date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;
  Date startOfDay(Date date) const;
  Date addingDays(Date date, int days) const;
  Date addingMonths(Date date, int months) const;
  int daysInMonth(int year, int month) const;
  int firstWeekday() const;  // 1 = Sunday
  // The weekday names in the calendar's language, Sunday first.
  std::vector<std::string> weekdayNames() const;
  // Offset from UTC in seconds at an instant.
  int utcOffsetSeconds(Date date) const;
  // The zone's first change of offset (or of its rules) after an instant;
  // none for a zone that has no further change.
  std::optional<Date> nextTransition(Date date) const;

 private:
  struct Impl;
  std::string zone_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ombrelith::core
