#pragma once

// The text of an activity recording: a CSV file of every snapshot's figures,
// one "All apps" line and one line per busy app for each snapshot, in the
// common CSV dialect (comma-separated, fields quoted with doubled inner
// quotes, UTF-8 without a byte-order mark). Two points go beyond the usual
// form: lines end in a single line feed rather than CR LF, and every Unicode
// line break (vertical tab, form feed, U+0085, U+2028, U+2029 as well as LF
// and CR) makes a field quoted, so readers that split lines on any of them
// keep an app's name in one cell. Pure functions: the recording model opens
// and writes the file.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::exporting {

// Internet date-time text (2026-09-21T16:13:20+02:00, "Z" at UTC) in a given
// zone, or in the system's zone as it is at each call.
class InternetDateFormatter {
 public:
  InternetDateFormatter() = default;
  explicit InternetDateFormatter(core::LocalCalendar calendar) : calendar_(std::move(calendar)) {}
  std::string format(core::Date date) const;

 private:
  std::optional<core::LocalCalendar> calendar_;
};

struct RecordingCSV {
  // Every line has this many cells: time, app, bundle id and one per metric.
  static constexpr std::size_t columnCount = 24;
  // Apps busiest by CPU that always get a line; the others only with disk
  // or network traffic.
  static constexpr std::int64_t busiestApps = 20;

  using Values = std::array<std::optional<double>, 21>;  // one per metric, in metric order

  // The header line, without its line end.
  static const std::string& header();
  // The lines of one snapshot, "All apps" first, without line ends; never
  // empty. Every line carries the snapshot's time as `dates` writes it.
  static std::vector<std::string> rows(const core::Snapshot& snapshot, const InternetDateFormatter& dates);
  // One line from its texts and figures (absent and non-finite figures are
  // empty cells).
  static std::string row(std::string_view time, std::string_view app, std::string_view bundleID, const Values& values);
  // The name proposed for a recording started at `date`:
  // "Ombrelith Recording 2025-03-07 at 14.05.csv", the local day and 24-hour
  // time in the calendar's zone whatever the user's locale.
  static std::string fileName(core::Date date, const core::LocalCalendar& calendar = core::LocalCalendar::current());
};

}  // namespace ombrelith::exporting
