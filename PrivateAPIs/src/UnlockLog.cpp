/*
 * Rebuilds screen unlocks and failed attempts from the system log. read fetches a span of days,
 * parse sorts the lines by time and feeds them to a Tally, and record matches each message against
 * known phrases. An attempt line says which method is in use and a later line says how it ended,
 * so pending carries the method from one to the other. That makes the order of the record calls
 * matter.
 */
#include "PrivateAPIs/UnlockLog.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "LogTool.h"
#include "Platform/TextFields.h"

namespace ombrelith::privateapis {

namespace {

using core::UnlockMethod;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The text right after the first occurrence of `marker` begins with `start`.
bool followedBy(std::string_view text, std::string_view marker, char start) {
  const auto at = text.find(marker);
  return at != std::string_view::npos && at + marker.size() < text.size() && text[at + marker.size()] == start;
}

// Whether `at` lies at most the attempt window after `attempt`. Both carry
// whole microseconds, so they are compared as such rather than as doubles,
// whose difference may land a hair past the limit.
bool withinWindow(core::Date attempt, core::Date at) {
  const double micros = std::round((core::referenceSeconds(at) - core::referenceSeconds(attempt)) * 1e6);
  return micros <= UnlockLog::attemptWindowSeconds * 1e6;
}

}  // namespace

void UnlockLog::Tally::record(std::string_view message, core::Date at) {
  if (contains(message, "entered, lockResult: 1")) {
    UnlockMethod method = UnlockMethod::unknown;
    // The attempt supplies the method, but one older than the window leaves it unknown. The reset
    // below keeps the next unlock from borrowing this one's method.
    if (pending && withinWindow(pending->at, at)) method = pending->method;
    unlocks.push_back({at, method});
    pending.reset();
  } else if (contains(message, "The current user is trying to unlock the screen")) {
    pending = Attempt{UnlockMethod::password, at};
  } else if (contains(message, "username is provided elsewhere") && contains(message, "LocalAuth ") &&
             contains(message, ", Continuity ")) {
    UnlockMethod method = UnlockMethod::unknown;
    // Touch ID is checked first, so it wins if both flags are 1.
    if (followedBy(message, "LocalAuth ", '1'))
      method = UnlockMethod::touchID;
    else if (followedBy(message, ", Continuity ", '1'))
      method = UnlockMethod::appleWatch;
    pending = Attempt{method, at};
  } else if (contains(message, "Screensaver authorization succeeded")) {
    ++authorized;
  } else if (auto code = failureCode(message)) {
    // A cancelled attempt isn't counted as a failure but still ends here. No time window applies
    // to the password check.
    if (*code != cancelledCode) {
      const bool afterPassword = pending && pending->method == UnlockMethod::password;
      failures.push_back({at, afterPassword ? core::FailedUnlock::Kind::password : core::FailedUnlock::Kind::other});
    }
    pending.reset();
  } else if (contains(message, "APEventTouchIDNoMatch")) {
    // A mismatch leaves pending alone, so a later unlock can still be matched to its attempt.
    failures.push_back({at, core::FailedUnlock::Kind::touchID});
  }
}

// Gives nullopt for a message that isn't a failure, and 0 for a failure without a readable code,
// so record still closes the attempt.
std::optional<std::int64_t> UnlockLog::failureCode(std::string_view message) {
  constexpr std::string_view marker = "Screensaver authorization failed: ";
  const auto at = message.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view run = message.substr(at + marker.size());
  // For "failed: -12 (x)" the run is "-12"; with nothing after the digits, end is npos and substr
  // takes the rest.
  const auto end = run.find_first_not_of("-0123456789");
  run = run.substr(0, end);

  // The whole run must be one integer: "--5", "5-5" or "-" give 0.
  return platform::parseNumber<std::int64_t>(run).value_or(0);
}

std::optional<core::UnlockLogReading> UnlockLog::read(std::int64_t days, core::Date until, const std::string& tool) {
  const core::Date from = until - core::ReferenceClock::duration(static_cast<double>(days) * 86400.0);
  auto output = detail::runLogTool(tool, logShowArguments(from, until, predicate), timeoutSeconds);
  if (!output) return std::nullopt;
  return parse(*output);
}

std::optional<core::UnlockLogReading> UnlockLog::parse(std::string_view output) {
  struct Entry {
    core::Date at;
    std::string message;
  };
  std::vector<Entry> entries;
  for (auto& line : logLines(output))
    if (line.eventMessage && line.timestamp) entries.push_back({*line.timestamp, std::move(*line.eventMessage)});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.at < b.at; });

  Tally tally;
  for (const auto& entry : entries) tally.record(entry.message, entry.at);

  // Successful authorizations without a single recognised unlock: the log
  // was read, but its wording is not the one this tally knows.
  if (tally.unlocks.empty() && tally.authorized >= 1) return std::nullopt;

  core::UnlockLogReading reading;
  // The tally runs oldest first; the reading is newest first.
  reading.unlocks.assign(tally.unlocks.rbegin(), tally.unlocks.rend());
  reading.failures.assign(tally.failures.rbegin(), tally.failures.rend());
  // The earliest line, whether or not it was recognised, marks how far back the log reached.
  if (!entries.empty()) reading.coveredFrom = entries.front().at;
  return reading;
}

}  // namespace ombrelith::privateapis
