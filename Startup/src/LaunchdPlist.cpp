/*
 * Decodes the bytes of a launchd property list into a LaunchdPlist and works out from its fields
 * what the job starts and when. Parsing fails only when the root is not a dictionary; after that
 * each field goes through a small typed reader, and a missing or wrongly typed value leaves that
 * field empty or at its default. The methods at the end read nothing new: they combine stored
 * fields by fixed precedence, so the reader has to drop blank or unusable values before they are
 * stored.
 */
#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Core/Foundation/PropertyListReading.h"
#include "LaunchdReading.h"
#include "Startup/StartupItem.h"

namespace ombrelith::startup {

namespace {

namespace plistread = core::plist;

// The trigger keys, in the order they are reported.
constexpr std::string_view launchdTriggerKeys[] = {"MachServices",     "Sockets",      "WatchPaths",
                                                   "QueueDirectories", "StartOnMount", "LaunchEvents"};

// Text made only of blanks counts as absent: a Label of three spaces leaves the label empty. Other
// text is returned untrimmed.
std::optional<std::string> launchdNonBlankText(plist_t node) {
  auto value = plistread::text(node);
  if (value && isNonBlank(*value)) return value;
  return std::nullopt;
}

// Only a true Boolean node counts; the integer 1 or the text "true" reads as false.
bool launchdTrue(plist_t node) {
  return node && plist_get_node_type(node) == PLIST_BOOLEAN && plistread::boolean(node) == true;
}

// A number that is not a Boolean, as a whole number: reals are cut toward
// zero, and a real that is not finite or lies beyond the 64-bit range is held
// at the nearest end (NaN counts as absent).
std::optional<std::int64_t> launchdInteger(plist_t node) {
  if (!node) return std::nullopt;
  const auto type = plist_get_node_type(node);
  if (type == PLIST_UINT) {
    std::uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    // Negative integers are kept as their two's complement.
    return static_cast<std::int64_t>(raw);
  }
  if (type == PLIST_REAL) {
    double real = 0;
    plist_get_real_val(node, &real);
    if (std::isnan(real)) return std::nullopt;
    constexpr double top = 9223372036854775807.0;  // rounds to 2^63
    // Both bounds are tested before the cast, because converting a double outside the 64-bit range
    // is undefined. The test is >= since 2^63 itself is one past the largest value.
    if (real >= top) return std::numeric_limits<std::int64_t>::max();
    if (real <= -top) return std::numeric_limits<std::int64_t>::min();
    // 90.9 becomes 90 and -1.5 becomes -1.
    return static_cast<std::int64_t>(std::trunc(real));
  }
  return std::nullopt;
}

// Elements that are not text are skipped rather than kept as gaps, so later elements move forward.
std::vector<std::string> launchdTexts(plist_t node) {
  std::vector<std::string> out;
  for (plist_t element : plistread::elements(node))
    if (auto t = plistread::text(element)) out.push_back(std::move(*t));
  return out;
}

// The initializer is positional, so this order has to match the members of CalendarInterval. Hour
// 3 with Minute 15 fills two fields and leaves day, weekday and month absent.
CalendarInterval launchdCalendarEntry(plist_t dict) {
  return {launchdInteger(plistread::item(dict, "Minute")), launchdInteger(plistread::item(dict, "Hour")),
          launchdInteger(plistread::item(dict, "Day")), launchdInteger(plistread::item(dict, "Weekday")),
          launchdInteger(plistread::item(dict, "Month"))};
}

// libplist allocates the iterator and each key, so both are freed here; the value still belongs to
// the dictionary. A null key marks the end.
std::vector<std::string> launchdDictionaryKeys(plist_t dict) {
  std::vector<std::string> keys;
  plist_dict_iter iter = nullptr;
  plist_dict_new_iter(dict, &iter);
  if (!iter) return keys;
  for (;;) {
    char* key = nullptr;
    plist_t value = nullptr;
    plist_dict_next_item(dict, iter, &key, &value);
    if (!key) break;
    keys.emplace_back(key);
    std::free(key);
  }
  std::free(iter);
  return keys;
}

}  // namespace

// Empty text returns false, and the first character that is not blank ends the scan with true.
bool isNonBlank(std::string_view text) {
  // Spaces and tabs are blank; line breaks and everything else are not. The
  // Unicode space separators beyond ASCII count as blank too.
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    static constexpr std::string_view spaces[] = {"\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                                  "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
                                                  "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                                  "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    bool matched = false;
    for (auto s : spaces) {
      // Separators are matched as whole UTF-8 sequences and skipped by their full length of two or
      // three bytes, so the next round starts on a character boundary.
      if (text.substr(i).starts_with(s)) {
        i += s.size();
        matched = true;
        break;
      }
    }
    if (!matched) return true;
  }
  return false;
}

LaunchdPlist readLaunchdDictionary(plist_t dict) {
  LaunchdPlist out;
  out.label = launchdNonBlankText(plistread::item(dict, "Label"));
  out.program = launchdNonBlankText(plistread::item(dict, "Program"));
  out.programArguments = launchdTexts(plistread::item(dict, "ProgramArguments"));
  out.bundleProgram = launchdNonBlankText(plistread::item(dict, "BundleProgram"));
  out.runAtLoad = launchdTrue(plistread::item(dict, "RunAtLoad"));
  // A Boolean switches keep-alive fully on or off, while a dictionary makes it conditional. An
  // empty dictionary or a value of another type keeps the default.
  if (plist_t keep = plistread::item(dict, "KeepAlive")) {
    if (plist_get_node_type(keep) == PLIST_BOOLEAN) {
      out.keepAlive = plistread::boolean(keep) == true ? KeepAlive::always() : KeepAlive::off();
    } else if (plistread::isDictionary(keep)) {
      auto keys = launchdDictionaryKeys(keep);
      if (!keys.empty()) {
        // Only the names of the conditions are kept, not their values. Sorting makes the result
        // independent of the order in the file.
        std::ranges::sort(keys);
        out.keepAlive = KeepAlive::conditions(std::move(keys));
      }
    }
  }
  // Zero and negative intervals are dropped here, so startupSchedule can treat a present interval
  // as usable and otherwise falls through to the calendar or RunAtLoad.
  if (auto interval = launchdInteger(plistread::item(dict, "StartInterval")); interval && *interval > 0)
    out.startInterval = interval;
  // launchd accepts one dictionary or an array of them; both end up as a list, and array elements
  // of other types are skipped.
  if (plist_t calendar = plistread::item(dict, "StartCalendarInterval")) {
    if (plistread::isDictionary(calendar)) {
      out.calendarIntervals.push_back(launchdCalendarEntry(calendar));
    } else {
      for (plist_t element : plistread::elements(calendar))
        if (plistread::isDictionary(element)) out.calendarIntervals.push_back(launchdCalendarEntry(element));
    }
  }
  if (plist_t ids = plistread::item(dict, "AssociatedBundleIdentifiers")) {
    if (auto single = plistread::text(ids))
      out.associatedBundleIdentifiers = {std::move(*single)};
    else
      out.associatedBundleIdentifiers = launchdTexts(ids);
  }
  out.disabled = launchdTrue(plistread::item(dict, "Disabled"));
  // The presence of the key is enough; its value is not looked at.
  for (auto key : launchdTriggerKeys)
    if (plistread::item(dict, std::string(key).c_str())) out.onDemandTriggers.emplace_back(key);
  return out;
}

std::expected<LaunchdPlist, LaunchdPlist::ParseError> LaunchdPlist::parse(std::string_view bytes) {
  // The nodes belong to the document, so the dictionary is read while it is still alive.
  auto document = plistread::Document::parse(bytes);
  if (!document || !plistread::isDictionary(document->root())) return std::unexpected(ParseError::notADictionary);
  return readLaunchdDictionary(document->root());
}

// Program wins over the first argument, as in launchd. BundleProgram is not considered here.
std::optional<std::string> LaunchdPlist::effectiveProgram() const {
  if (program) return program;
  if (!programArguments.empty() && isNonBlank(programArguments.front())) return programArguments.front();
  return std::nullopt;
}

// The first element is the program's own name and is dropped even when Program is set: "/bin/sh",
// "-c", "x" gives "-c", "x". The size check also keeps begin() + 1 valid for an empty list.
std::vector<std::string> LaunchdPlist::launchArguments() const {
  if (programArguments.size() < 2) return {};
  return {programArguments.begin() + 1, programArguments.end()};
}

// The order of the tests is the precedence: keep-alive, interval, calendar, then RunAtLoad alone.
// An interval of 300 with RunAtLoad gives interval(300, true), even when calendar entries are
// present.
StartupSchedule LaunchdPlist::startupSchedule() const {
  if (std::holds_alternative<KeepAlive::Always>(keepAlive.value)) return StartupSchedule::alwaysRunning(false);
  if (std::holds_alternative<KeepAlive::Conditions>(keepAlive.value)) return StartupSchedule::alwaysRunning(true);
  if (startInterval) return StartupSchedule::interval(*startInterval, runAtLoad);
  if (!calendarIntervals.empty()) return StartupSchedule::calendar(calendarIntervals, runAtLoad);
  return runAtLoad ? StartupSchedule::atLoad() : StartupSchedule::onDemand();
}

}  // namespace ombrelith::startup
