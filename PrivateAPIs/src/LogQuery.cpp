/*
 * Builds a query for the log tool, runs the tool and turns its output into records.
 * logShowArguments writes both ends of the time range with logDateText, runLog returns the output
 * only of a run that exited with 0 within its limits, and logLines splits such output into LogLine
 * values, reading their timestamps with parseLogTimestamp. The functions keep no state between
 * calls.
 */
#include "PrivateAPIs/LogQuery.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Platform/ChildProcess.h"

namespace ombrelith::privateapis {

namespace {

auto indicatorLog() { return core::logger("privateapis", "sensor-indicators"); }

constexpr std::size_t outputLimit = std::size_t{64} << 20;

// The digits of text[at, at + count), all of them digits.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::string> runLog(const std::string& path, const std::vector<std::string>& arguments,
                                  double timeoutSeconds) {
  platform::ChildRequest request;
  request.path = path;
  request.arguments = arguments;
  // A limit that is not a positive number of seconds has passed already;
  // a huge one is held to a day.
  const double seconds = timeoutSeconds > 0 ? std::min(timeoutSeconds, 86400.0) : 0.0;
  // NaN compares false with zero above, so it too ends up as a zero limit and never reaches this
  // cast, nor does an infinity.
  request.timeout = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds));
  request.limitCovers = platform::ChildRequest::LimitCovers::outputEnd;
  request.outputLimit = outputLimit;

  auto outcome = platform::runChild(request);
  if (!outcome) {
    indicatorLog()->info("Can't run log: {}", outcome.error().describe());
    return std::nullopt;
  }
  // Both limits are tested before the ending, so cut-off output is not returned even if the tool
  // is reported as having exited with 0.
  if (outcome->timedOut) {
    indicatorLog()->info("log show took too long");
    return std::nullopt;
  }
  if (outcome->outputTooLarge) {
    indicatorLog()->info("log show printed more than {} bytes", outputLimit);
    return std::nullopt;
  }
  switch (outcome->ending) {
    case platform::ChildResult::Ending::exited:
      if (outcome->exitCode == 0) return std::move(outcome->output);
      indicatorLog()->info("log show failed: {}", outcome->exitCode);
      return std::nullopt;
    case platform::ChildResult::Ending::signalled:
      indicatorLog()->info("log show failed: {}", outcome->signal);
      return std::nullopt;
    case platform::ChildResult::Ending::unknown:
      break;
  }
  indicatorLog()->info("Couldn't collect how log show ended: {}", std::strerror(outcome->waitError));
  return std::nullopt;
}

std::string logDateText(core::Date date, const core::LocalCalendar& calendar) {
  // Floor rounds towards the past on both sides of the reference date, where truncation would move
  // earlier dates forward. The fields and the offset are then taken from the same whole second.
  const core::Date whole = core::dateFromReference(std::floor(core::referenceSeconds(date)));
  const auto parts = calendar.parts(whole);
  const int offset = calendar.utcOffsetSeconds(whole);
  // The sign is kept apart from the magnitude, or it would be lost for offsets under an hour:
  // -1800 seconds gives 30 minutes and prints as -0030, and -12600 gives 210 minutes and prints as
  // -0330.
  const int offsetMinutes = std::abs(offset) / 60;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{}{:02}{:02}", parts.year, parts.month, parts.day, parts.hour,
                     parts.minute, parts.second, offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
}

// Both dates lose their fraction, the end included: a range ending at 12:00:05.9 is asked for up
// to 12:00:05.
std::vector<std::string> logShowArguments(core::Date start, core::Date end, std::string_view predicate,
                                          const core::LocalCalendar& calendar) {
  return {"show",
          "--style",
          "ndjson",
          "--start",
          logDateText(start, calendar),
          "--end",
          logDateText(end, calendar),
          "--predicate",
          std::string(predicate)};
}

std::optional<core::Date> parseLogTimestamp(std::string_view text) {
  // yyyy-MM-dd HH:mm:ss.SSSSSS±hhmm
  if (text.size() != 31 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
      text[19] != '.' || (text[26] != '+' && text[26] != '-'))
    return std::nullopt;
  // The length test above makes these fixed positions valid to index.
  auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
  auto micros = digits(text, 20, 6), offsetHours = digits(text, 27, 2), offsetMinutes = digits(text, 29, 2);
  if (!year || !month || !day || !hour || !minute || !second || !micros || !offsetHours || !offsetMinutes)
    return std::nullopt;
  // A leap second written as 60 is refused, as is an offset of 24 hours or more.
  if (*hour > 23 || *minute > 59 || *second > 59 || *offsetHours > 23 || *offsetMinutes > 59) return std::nullopt;
  const std::chrono::year_month_day civil{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                          std::chrono::day(static_cast<unsigned>(*day))};
  // Refuses days the calendar lacks, such as 30 February, which the digit checks let through.
  if (!civil.ok()) return std::nullopt;

  const long long offset = (text[26] == '-' ? -1 : 1) * (*offsetHours * 3600LL + *offsetMinutes * 60LL);
  // The text holds local time, so its offset is subtracted to reach UTC. For 1970-01-01
  // 01:00:00.500000+0100 the sum is 0 + 3600 - 3600 = 0, and the microseconds then add 0.5.
  const long long unixSeconds = std::chrono::sys_days(civil).time_since_epoch().count() * 86400LL + *hour * 3600LL +
                                *minute * 60LL + *second - offset;
  return core::ReferenceClock::fromUnixSeconds(static_cast<double>(unixSeconds) + *micros / 1e6);
}

// Blank lines and lines that are not JSON objects are skipped. An object gets an entry even when
// fields are missing, not strings or, for the timestamp, unreadable; those members just stay
// empty.
std::vector<LogLine> logLines(std::string_view output) {
  std::vector<LogLine> lines;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string_view::npos) end = output.size();
    std::string_view piece = output.substr(at, end - at);
    // For a last line without a newline this steps past the size, which ends the loop.
    at = end + 1;
    if (piece.empty()) continue;

    auto parsed = core::json::parseSorted(piece);
    if (!parsed || !parsed->is_object()) continue;
    const auto& json = *parsed;
    auto text = [&](const char* key) -> std::optional<std::string> {
      auto it = json.find(key);
      if (it == json.end() || !it->is_string()) return std::nullopt;
      return it->get<std::string>();
    };
    LogLine line;
    if (auto stamp = text("timestamp")) line.timestamp = parseLogTimestamp(*stamp);
    line.eventMessage = text("eventMessage");
    line.formatString = text("formatString");
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace ombrelith::privateapis
