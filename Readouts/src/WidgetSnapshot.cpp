/*
 * Builds the widget's record from a system snapshot and a day story, and converts it to and from
 * JSON text. Writing and reading share one field check: encoded() refuses a record the file cannot
 * hold, and decode() applies the same test to what it has read. Reading also refuses fractional
 * seconds and any version but the current one. load() puts a size limit in front of decode().
 */
#include "Readouts/WidgetSnapshot.h"

#include <cmath>

#include "Core/Analyses/DayEvent.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/JsonCoding.h"
#include "Readouts/AppRanking.h"
#include "ReadoutsNumbers.h"

namespace ombrelith::readouts {

OMBRELITH_JSON_FIELDS(WidgetDayMark);
OMBRELITH_JSON_FIELDS(WidgetSnapshot::Battery);
OMBRELITH_JSON_FIELDS(WidgetSnapshot::TopApp);
OMBRELITH_JSON_FIELDS(WidgetSnapshot::Today);
OMBRELITH_JSON_FIELDS(WidgetSnapshot);

namespace {

// The widget file is read by another program; a file larger than this is
// not one the app wrote.
constexpr std::size_t widgetFileLimit = 1u << 20;

// Used for both encoding and decoding, so dates are read in the form they are written.
const core::json::Options widgetFileForm{core::json::DateForm::iso8601};

bool writableDate(core::Date date) { return core::json::formatISO8601(date).has_value(); }

// The first field the file cannot hold: a figure that is not finite, or a
// date outside the years a date text can carry. Empty when every one fits.
std::string firstUnwritableWidgetField(const WidgetSnapshot& record) {
  if (!writableDate(record.updatedAt)) return "updatedAt";
  if (!std::isfinite(record.cpuPercent)) return "cpuPercent";
  for (double value : record.cpuHistory)
    if (!std::isfinite(value)) return "cpuHistory";
  if (record.battery && !std::isfinite(record.battery->percent)) return "battery.percent";
  if (record.gpuPercent && !std::isfinite(*record.gpuPercent)) return "gpuPercent";
  for (const auto& app : record.topApps)
    if (!std::isfinite(app.cpuPercent)) return "topApps.cpuPercent";
  if (const auto& today = record.today) {
    if (!writableDate(today->dayStart)) return "today.dayStart";
    if (!std::isfinite(today->activeSeconds)) return "today.activeSeconds";
    if (today->agentSeconds && !std::isfinite(*today->agentSeconds)) return "today.agentSeconds";
    for (const auto& mark : today->marks)
      if (!writableDate(mark.start) || (mark.end && !writableDate(*mark.end))) return "today.marks";
  }
  return {};
}

// Dates in the file carry whole seconds and no fraction; the shared date
// reader is more lenient, so a fraction is refused here first.
bool isWholeSecondDate(const core::json::Value* value) {
  if (!value || !value->is_string()) return true;  // missing or mistyped: the decoder decides
  // A time ending in 10:00:00.5Z has a dot and is refused; one ending in 10:00:00Z goes on to the
  // decoder.
  return value->get_ref<const std::string&>().find('.') == std::string::npos;
}

// Works on the parsed tree because a decoded date no longer shows how its text was written. A
// wrong shape, such as a today that is not an object, ends the check with true, since only the
// decoder judges shapes.
bool widgetDatesAreWholeSeconds(const core::json::Value& root) {
  if (!root.is_object()) return true;
  auto member = [](const core::json::Value& object, const char* key) -> const core::json::Value* {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  };
  if (!isWholeSecondDate(member(root, "updatedAt"))) return false;
  const auto* today = member(root, "today");
  if (!today || !today->is_object()) return true;
  if (!isWholeSecondDate(member(*today, "dayStart"))) return false;
  const auto* marks = member(*today, "marks");
  if (!marks || !marks->is_array()) return true;
  for (const auto& mark : *marks) {
    if (!mark.is_object()) continue;
    if (!isWholeSecondDate(member(mark, "start")) || !isWholeSecondDate(member(mark, "end"))) return false;
  }
  return true;
}

}  // namespace

// The alert total adds up each fired alert's own count, so one event with a count of 3 adds 3, not
// 1. Every event, alerts included, also leaves a mark, in the story's order.
WidgetSnapshot::Today WidgetSnapshot::Today::fromDayStory(const core::DayStoryResult& story, core::Date dayStart) {
  Today today;
  today.dayStart = dayStart;
  today.activeSeconds = story.activeSeconds;
  today.agentSeconds = story.agentSeconds;
  std::int64_t alerts = 0;
  today.marks.reserve(story.events.size());
  for (const auto& event : story.events) {
    if (const auto* alert = std::get_if<core::DayEvent::AlertFired>(&event.kind))
      alerts = saturatingAdd(alerts, alert->count);
    today.marks.push_back({event.start, event.end, std::string(core::code(event.kind))});
  }
  today.alertCount = alerts;
  return today;
}

// Does not fill in today, which a snapshot does not carry; WidgetFeed adds it before the record is
// compared or written.
WidgetSnapshot WidgetSnapshot::fromSnapshot(const core::Snapshot& snapshot, const std::vector<double>& cpuHistory) {
  WidgetSnapshot record;
  const auto& system = snapshot.system;
  record.updatedAt = snapshot.at;
  record.cpuPercent = system.cpu.totalPercent;
  // Keeps the newest points: if historyLength were 60, a history of 75 would lose its first 15.
  // Comparing before subtracting matters because the sizes are unsigned, and a short history would
  // otherwise wrap to a huge offset.
  const std::size_t skipped = cpuHistory.size() > historyLength ? cpuHistory.size() - historyLength : 0;
  record.cpuHistory.assign(cpuHistory.begin() + static_cast<std::ptrdiff_t>(skipped), cpuHistory.end());
  record.memoryUsedBytes = system.memory.usedBytes;
  record.memoryTotalBytes = system.memory.totalBytes;
  record.memoryPressure = system.memory.pressure;
  if (const auto& battery = system.battery)
    record.battery =
        Battery{battery->percent, battery->isCharging, battery->source == core::BatteryStats::PowerSource::ac};
  if (system.gpu) record.gpuPercent = system.gpu->utilizationPercent;
  for (const auto& app : rank(AppRanking::cpu, snapshot.apps, topAppCount, false))
    record.topApps.push_back({app.app.name, app.app.bundleID, app.cpuPercent, app.memoryBytes});
  return record;
}

// An empty team ID counts as none, so no identifier begins with a bare dot. Without an identifier
// the feed has no file path.
std::optional<std::string> WidgetSnapshot::appGroupIdentifier(const std::optional<std::string>& teamID) {
  if (!teamID || teamID->empty()) return std::nullopt;
  return *teamID + "." + std::string(groupSuffix);
}

// A total of 0 gives 0, where the division would give NaN or infinity. For example, 18 GB used of
// 48 GB gives 37.5.
double WidgetSnapshot::memoryUsedPercent() const {
  if (memoryTotalBytes == 0) return 0;
  return static_cast<double>(memoryUsedBytes) / static_cast<double>(memoryTotalBytes) * 100;
}

// An age of exactly staleAfter already counts as stale.
bool WidgetSnapshot::isStale(core::Date now) const {
  return core::referenceSeconds(now) - core::referenceSeconds(updatedAt) >= staleAfter;
}

std::string WidgetSnapshot::EncodingError::describe() const {
  return "the widget record's " + field + " cannot be written as JSON";
}

std::expected<std::string, WidgetSnapshot::EncodingError> WidgetSnapshot::encoded() const {
  // Checked before encoding because JSON has no number for NaN or infinity. The field's name
  // travels in the error, and WidgetFeed puts it in its log line.
  if (auto field = firstUnwritableWidgetField(*this); !field.empty()) return std::unexpected(EncodingError{field});
  // Sorted keys at every level, compact: the form the widget program expects.
  return core::json::dump(core::json::sorted(core::json::encode(*this, widgetFileForm)));
}

// The checks run from text to meaning: syntax, date texts, field types, version, then figures.
// Failing any of them gives no record at all, never a partly filled one.
std::optional<WidgetSnapshot> WidgetSnapshot::decode(std::string_view bytes) {
  auto parsed = core::json::parse(bytes);
  if (!parsed || !widgetDatesAreWholeSeconds(*parsed)) return std::nullopt;
  auto record = core::json::decode<WidgetSnapshot>(*parsed, widgetFileForm);
  if (!record || record->version != currentVersion) return std::nullopt;
  // A null figure reads back as NaN, and a number too large for a double as
  // infinite: neither is a figure the writer could have written.
  if (!firstUnwritableWidgetField(*record).empty()) return std::nullopt;
  return *std::move(record);
}

// A file that cannot be read and one that decode() refuses both give an empty result, so a caller
// cannot tell them apart.
std::optional<WidgetSnapshot> WidgetSnapshot::load(const std::filesystem::path& file) {
  auto bytes = core::readFile(file, widgetFileLimit);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

}  // namespace ombrelith::readouts
