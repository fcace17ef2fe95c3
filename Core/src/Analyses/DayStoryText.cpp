/*
 * Puts a day's story into English, one line per event: the time or time range, a sentence for the
 * kind, and the names of the apps involved in brackets. The lines follow the order of the events,
 * and englishText picks the matching overload of EnglishSentence through std::visit. The wording
 * is fixed English, while the clock times follow the user's locale. Figures are brought into the
 * integer range before they are converted, so NaN and huge values still give a readable line.
 */
#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Core/Analyses/DayEvent.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

namespace {

// Halves away from zero, as a plain integer; a figure that is not a number
// reads 0 and huge ones are held at the integer's range.
std::string storyWhole(double value) {
  // NaN has to be caught first, since clamp would pass it on and llround has no defined result for
  // it. Otherwise 72.5 gives 73 and 72.4 gives 72.
  if (std::isnan(value)) return "0";
  return std::to_string(std::llround(std::clamp(value, -9e18, 9e18)));
}

// Decimal units in fixed English; zero spelled out. The count is taken
// whole first, clamped so that no double is out of the integer's range.
std::string storyBytes(double bytes) {
  const double clamped = std::isfinite(bytes) ? std::clamp(bytes, -9.2e18, 9.2e18) : 0.0;
  // The cast drops the fraction, so 0.9 bytes becomes 0 and reads Zero KB, as do negative figures.
  const auto whole = static_cast<std::int64_t>(clamped);
  if (whole <= 0) return "Zero KB";
  return Formatters::bytes(static_cast<double>(whole), "en_US_POSIX");
}

const char* wakePhrase(WakeCause cause) {
  switch (cause) {
    case WakeCause::lid:
      return "lid opened";
    case WakeCause::powerButton:
      return "power button";
    case WakeCause::keyboardOrTrackpad:
      return "keyboard or trackpad";
    case WakeCause::powerAdapter:
      return "power adapter connected";
    case WakeCause::network:
      return "network access";
    case WakeCause::bluetooth:
      return "a Bluetooth device";
    case WakeCause::usb:
      return "a USB device";
    case WakeCause::scheduled:
      return "scheduled";
    default:
      return "other";
  }
}

const char* spellPhrase(SlowSpell::Cause cause) {
  switch (cause) {
    case SlowSpell::Cause::cpu:
      return "processor near full";
    case SlowSpell::Cause::memory:
      return "memory ran short";
    // Causes other than cpu and memory land here, so a newly added one would read as cooling until
    // it gets its own case.
    default:
      return "slowed down to stay cool";
  }
}

const char* networkSentence(NetworkKind kind) {
  switch (kind) {
    case NetworkKind::wifi:
      return "On wifi";
    case NetworkKind::ethernet:
      return "On Ethernet";
    case NetworkKind::hotspot:
      return "On a metered connection";
    case NetworkKind::vpn:
      return "On a VPN";
    case NetworkKind::cellular:
      return "On cellular";
    case NetworkKind::other:
      return "On other";
    case NetworkKind::offline:
      return "Offline";
    default:
      return "Asleep";
  }
}

const char* sensorName(PrivacySensor sensor) {
  switch (sensor) {
    case PrivacySensor::camera:
      return "camera";
    case PrivacySensor::microphone:
      return "microphone";
    case PrivacySensor::screen:
      return "screen (recording)";
    default:
      return "location";
  }
}

// There is one overload per kind and no catch-all, so a kind added to the variant fails to compile
// here until it has a sentence.
struct EnglishSentence {
  std::string operator()(const DayEvent::Wake& w) const {
    return w.cause ? std::string("Woke up (") + wakePhrase(*w.cause) + ")" : "Woke up";
  }
  std::string operator()(const DayEvent::Sleep&) const { return "Went to sleep"; }
  std::string operator()(const DayEvent::Busy& b) const {
    return "Busy, the processor up to " + storyWhole(b.peak) + "%";
  }
  std::string operator()(const DayEvent::Slowdown& s) const {
    std::string out = "Slowdown: ";
    // The first cause comes without a comma. Wrapping the phrase in std::string is what lets +
    // join the text, as two plain char pointers cannot be added.
    for (std::size_t i = 0; i < s.causes.size(); ++i) out += (i ? ", " : "") + std::string(spellPhrase(s.causes[i]));
    return out;
  }
  std::string operator()(const DayEvent::Unplugged& u) const {
    return u.level ? "Unplugged at " + storyWhole(*u.level) + "%" : "Unplugged";
  }
  std::string operator()(const DayEvent::PluggedIn& p) const {
    return p.level ? "Plugged in at " + storyWhole(*p.level) + "%" : "Plugged in";
  }
  std::string operator()(const DayEvent::Download& d) const { return "Downloaded " + storyBytes(d.bytes); }
  std::string operator()(const DayEvent::AlertFired& a) const {
    // The count shows from the second firing on: 1 leaves the bare title, 3 adds ×3 after it.
    return a.count < 2 ? a.title : a.title + " \u00d7" + std::to_string(a.count);
  }
  std::string operator()(const DayEvent::Crash& c) const {
    return c.app + (c.hang ? " stopped responding" : " quit unexpectedly");
  }
  std::string operator()(const DayEvent::Agent& a) const {
    return a.project.empty() ? a.name : a.name + " in " + a.project;
  }
  std::string operator()(const DayEvent::Network& n) const { return networkSentence(n.kind); }
  std::string operator()(const DayEvent::Note& n) const { return "Note: " + n.text; }
  std::string operator()(const DayEvent::Sensor& s) const {
    std::string out = s.app.value_or("An app") + " used the ";
    // Two sensors read "camera and microphone"; with three, the word "and" is repeated rather than
    // replaced by a comma.
    for (std::size_t i = 0; i < s.sensors.size(); ++i)
      out += (i ? " and " : "") + std::string(sensorName(s.sensors[i]));
    return out;
  }
};

std::string shortTime(icu::DateFormat& format, Date at) {
  icu::UnicodeString text;
  // ICU dates are milliseconds since the Unix epoch, hence the factor of 1000.
  format.format(ReferenceClock::toUnixSeconds(at) * 1000.0, text);
  std::string out;
  return text.toUTF8String(out);
}

}  // namespace

std::string englishText(const DayEvent::Kind& kind) { return std::visit(EnglishSentence{}, kind); }

std::vector<std::string> DayStoryResult::englishLines(const LocalCalendar&) const {
  std::vector<std::string> lines;
  if (events.empty()) return lines;
  // The user's own clock: the current locale and the process's time zone.
  std::unique_ptr<icu::DateFormat> format(
      icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, icu::Locale(currentLocaleName().c_str())));
  for (const auto& event : events) {
    // If ICU could not make a formatter, the line goes without times rather than failing.
    std::string line = format ? shortTime(*format, event.start) : std::string();
    // An event without an end shows just its start.
    if (event.end && format) line += "\u2013" + shortTime(*format, *event.end);
    line += ": " + englishText(event.kind);
    // The lookup needs the same id that the reader stored the names under. An entry may exist with
    // an empty list, so both are checked to avoid a pair of empty brackets.
    if (const auto named = apps.find(event.id()); named != apps.end() && !named->second.empty()) {
      line += " (";
      for (std::size_t i = 0; i < named->second.size(); ++i) line += (i ? ", " : "") + named->second[i].name;
      line += ")";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace ombrelith::core
