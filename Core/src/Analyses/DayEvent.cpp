/*
 * Turns day events into text: a full description of the kind, a short code, and an id made of the
 * start time and that description. The id orders events that start together and keys the apps
 * named for an event, so a change to the wording here reaches both. Small helpers write numbers,
 * quoted strings, optionals and lists in one form for all kinds. appMetric links busy stretches
 * and slowdowns to the metric by which their apps are ranked.
 */
#include "Core/Analyses/DayEvent.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

namespace {

// The shortest decimal that reads back as the same double, always with a
// fractional part ("12.0", not "12").
std::string number(double value) {
  // Fixed notation writes out every digit: the largest double needs 309 and the smallest ones
  // somewhat over 320 characters, so 512 is enough.
  char buffer[512];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = error == std::errc{} ? std::string(buffer, end) : std::to_string(value);
  // Infinity and NaN come out as words, so the suffix is kept to finite values.
  if (std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string quotedText(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // A quote or backslash gets a backslash before it, so that a quote inside a title does not
    // read as the end of the text.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string optionalText(const std::optional<std::string>& text) { return text ? quotedText(*text) : "nil"; }

std::string optionalNumber(const std::optional<double>& value) { return value ? number(*value) : "nil"; }

template <class E>
std::string list(const std::vector<E>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += toString(values[i]);
  }
  return out + "]";
}

std::string appText(const AppIdentity& app) {
  return "AppIdentity(id: " + quotedText(app.id) + ", name: " + quotedText(app.name) +
         ", bundleID: " + optionalText(app.bundleID) + ", iconKey: " + quotedText(app.iconKey) +
         ", kind: " + std::string(toString(app.kind)) + ")";
}

}  // namespace

std::string kindText(const DayEvent::Kind& kind) {
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        // The final else takes whatever kind is left, which is Sensor, so a new kind needs its
        // branch above it.
        if constexpr (std::is_same_v<K, DayEvent::Wake>)
          return "wake(" + (k.cause ? std::string(toString(*k.cause)) : std::string("nil")) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::Sleep>)
          return "sleep";
        else if constexpr (std::is_same_v<K, DayEvent::Busy>)
          return "busy(peak: " + number(k.peak) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::Slowdown>)
          return "slowdown(" + list(k.causes) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::Unplugged>)
          return "unplugged(level: " + optionalNumber(k.level) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::PluggedIn>)
          return "pluggedIn(level: " + optionalNumber(k.level) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::Download>)
          return "download(bytes: " + number(k.bytes) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::AlertFired>)
          return "alert(title: " + quotedText(k.title) + ", app: " + appText(k.app) +
                 ", count: " + std::to_string(k.count) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::Crash>)
          return "crash(app: " + quotedText(k.app) + ", hang: " + (k.hang ? "true" : "false") + ")";
        else if constexpr (std::is_same_v<K, DayEvent::Agent>)
          return "agent(name: " + quotedText(k.name) + ", project: " + quotedText(k.project) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::Network>)
          return "network(" + std::string(toString(k.kind)) + ")";
        else if constexpr (std::is_same_v<K, DayEvent::Note>)
          return "note(id: " + k.id.text() + ", text: " + quotedText(k.text) + ")";
        else
          return "sensor(sensors: " + list(k.sensors) + ", app: " + optionalText(k.app) + ")";
      },
      kind);
}

std::string_view code(const DayEvent::Kind& kind) {
  static constexpr std::string_view codes[] = {"wake",       "sleep",    "busy",  "slowdown", "unplugged",
                                               "plugged_in", "download", "alert", "crash",    "agent",
                                               "network",    "note",     "sensor"};
  // Catches a missing or extra code at build time, but not a wrong order: the entries must follow
  // the order of the variant's alternatives, since index() picks them.
  static_assert(std::size(codes) == std::variant_size_v<DayEvent::Kind>);
  return codes[kind.index()];
}

// A start at 1000 seconds gives an id that begins with 1000.0 and a colon.
std::string DayEvent::id() const { return number(ReferenceClock::toUnixSeconds(start)) + ":" + kindText(kind); }

// A slowdown follows its first cause alone: memory then cpu gives memory, cpu then memory gives
// cpu, and an empty list also gives cpu. Kinds other than Busy and Slowdown have no metric, so the
// reader looks up no apps for them.
std::optional<Metric> DayEvent::appMetric() const {
  if (std::holds_alternative<Busy>(kind)) return Metric::cpu;
  if (const auto* slow = std::get_if<Slowdown>(&kind))
    return !slow->causes.empty() && slow->causes.front() == SlowSpell::Cause::memory ? Metric::memory : Metric::cpu;
  return std::nullopt;
}

OMBRELITH_JSON_FIELDS(HistoryNote);

}  // namespace ombrelith::core
