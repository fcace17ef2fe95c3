#include "Export/RecordingCSV.h"

#include <cstdio>
#include <cstdlib>

#include "Core/Foundation/CSV.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Formatters.h"

namespace ombrelith::exporting {

namespace {

// The offset as "+hh:mm", or "Z" at UTC.
std::string internetZoneOffset(int seconds) {
  if (seconds == 0) return "Z";
  const int minutes = std::abs(seconds) / 60;
  char text[8];
  std::snprintf(text, sizeof text, "%c%02d:%02d", seconds < 0 ? '-' : '+', minutes / 60 % 100, minutes % 60);
  return text;
}

const std::array<core::Metric, 21>& recordedMetrics() {
  static const auto metrics = [] {
    std::array<core::Metric, 21> all{};
    const auto cases = core::allCases<core::Metric>();
    std::copy(cases.begin(), cases.end(), all.begin());
    return all;
  }();
  return metrics;
}

// An app's figures in metric order; the machine-only metrics stay empty on
// an app's line.
RecordingCSV::Values recordingAppValues(const core::AppAggregate& app) {
  RecordingCSV::Values values;
  const auto& metrics = recordedMetrics();
  for (std::size_t i = 0; i < metrics.size(); ++i) values[i] = app.value(metrics[i]);
  return values;
}

bool recordingHasTraffic(const core::AppAggregate& app) {
  return app.diskReadBPS + app.diskWriteBPS > 0 || app.netInBPS.value_or(0) + app.netOutBPS.value_or(0) > 0;
}

}  // namespace

std::string InternetDateFormatter::format(core::Date date) const {
  // Without a zone of its own the formatter follows the system's, read anew
  // at each call so a change of zone shows at once.
  const core::LocalCalendar calendar = calendar_ ? *calendar_ : core::LocalCalendar::current();
  const core::DateParts p = calendar.parts(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year % 10000, p.month % 100, p.day % 100,
                p.hour % 100, p.minute % 100, p.second % 100);
  return text + internetZoneOffset(calendar.utcOffsetSeconds(date));
}

const std::string& RecordingCSV::header() {
  static const std::string text = [] {
    std::string line = core::CSV::field("Time") + ',' + core::CSV::field("App") + ',' + core::CSV::field("App ID");
    for (const core::Metric metric : recordedMetrics()) {
      // The history export's title speaks of a share of an hour; here every
      // line is one moment, so the column says what its cells hold.
      const std::string_view title =
          metric == core::Metric::onBattery ? std::string_view("On battery (1 or 0)") : core::csvName(metric);
      line += ',';
      line += core::CSV::field(title);
    }
    return line;
  }();
  return text;
}

std::string RecordingCSV::row(std::string_view time, std::string_view app, std::string_view bundleID,
                              const Values& values) {
  std::string line = core::CSV::field(time);
  line += ',';
  line += core::CSV::field(app);
  line += ',';
  line += core::CSV::field(bundleID);
  for (const auto& value : values) {
    line += ',';
    line += core::CSV::number(value);
  }
  return line;
}

std::vector<std::string> RecordingCSV::rows(const core::Snapshot& snapshot, const InternetDateFormatter& dates) {
  const std::string time = dates.format(snapshot.at);
  std::vector<std::string> lines;
  Values whole;
  for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = snapshot.systemValue(recordedMetrics()[i]);
  lines.push_back(row(time, "All apps", "", whole));

  // The ranking is the one the busiest-apps list uses, so its first 20 are
  // exactly those apps.
  const auto ranked = core::AppAggregate::ranked(
      snapshot.apps, [](const core::AppAggregate& app) -> std::optional<double> { return app.cpuPercent; });
  for (std::size_t place = 0; place < ranked.size(); ++place) {
    const auto& app = ranked[place];
    if (static_cast<std::int64_t>(place) >= busiestApps && !recordingHasTraffic(app)) continue;
    lines.push_back(row(time, app.app.name, app.app.bundleID.value_or(""), recordingAppValues(app)));
  }
  return lines;
}

std::string RecordingCSV::fileName(core::Date date, const core::LocalCalendar& calendar) {
  const core::DateParts parts = calendar.parts(date);
  char time[8];
  std::snprintf(time, sizeof time, "%02d.%02d", parts.hour % 100, parts.minute % 100);
  return "Ombrelith Recording " + core::Formatters::localDay(date, calendar.timeZoneID()) + " at " + time + ".csv";
}

}  // namespace ombrelith::exporting
