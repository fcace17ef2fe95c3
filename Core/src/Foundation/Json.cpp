/*
 * Converts between JSON texts, JSON values and the core's numbers, dates and durations. A text
 * passes a depth check, then a parser whose failure comes back as a Result. The decoding functions
 * take a value and a Decoder; on a mismatch they return nothing and leave the reason in the
 * Decoder together with the path to the bad value. Encoding has no error channel, so a date that
 * its text form cannot hold becomes null. The options of the Encoder and the Decoder choose
 * between two date forms and have to agree for a date to survive a round trip.
 */
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core::json {

namespace {
// Held in 128 bits so that arithmetic with it is too: the largest 64-bit count of nanoseconds
// times 10^9 is about 9.2 * 10^27, far beyond 64 bits.
constexpr __int128 attosecondsPerNanosecond = 1'000'000'000;
constexpr __int128 two64 = static_cast<__int128>(1) << 64;

// Dates run from 0001-01-01T00:00:00Z up to, not including,
// 10000-01-01T00:00:00Z: the years an ISO 8601 text holds in four digits, and
// far inside what time_t and the calendar functions take. As Unix seconds:
constexpr double earliestUnixSeconds = -62135596800.0;
constexpr double endUnixSeconds = 253402300800.0;

// False for NaN and the infinities too.
bool representable(Date date) {
  double unix = ReferenceClock::toUnixSeconds(date);
  return unix >= earliestUnixSeconds && unix < endUnixSeconds;
}

// Whether a JSON text nests arrays and objects deeper than the limit. Only
// brackets outside texts count, and outside comments for readers that allow
// them. The parser itself does not recurse, but writing a document back does,
// so a hostile depth is refused before parsing.
bool nestedDeeperThan(std::string_view text, int limit) {
  // With a limit of 2, "[[],[]]" reaches depth 2 and passes, while "[[[" returns true at its third
  // bracket. Kinds of brackets are not matched here; that is left to the parser.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '"':
        // A backslash also skips the character after it, so an escaped quote does not end the
        // text. An unterminated text simply runs to the end.
        for (++i; i < text.size() && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        break;
      case '/':
        // Comments are skipped even when the caller does not allow them: the parser then rejects
        // the slash itself.
        if (text.substr(i).starts_with("//")) {
          i = text.find('\n', i);
          if (i == std::string_view::npos) return false;
        } else if (text.substr(i).starts_with("/*")) {
          i = text.find("*/", i + 2);
          if (i == std::string_view::npos) return false;
          // Steps onto the closing slash. Left on the asterisk, the scan would look at that slash
          // next and could take it for the start of another comment.
          ++i;
        }
        break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

// Both failures concern the text as a whole, so their path is empty and describe() gives the bare
// reason.
template <class Document>
Result<Document> parseDocument(std::string_view text, Comments comments) {
  if (nestedDeeperThan(text, maxNesting))
    return std::unexpected(DecodeError{"", "nested deeper than " + std::to_string(maxNesting) + " levels"});
  Document out = Document::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                                 /*ignore_comments=*/comments == Comments::ignored);
  // With exceptions turned off, the parser hands back a discarded value for a malformed text
  // instead of throwing.
  if (out.is_discarded()) return std::unexpected(DecodeError{"", "not valid JSON"});
  return out;
}
}  // namespace

std::string DecodeError::describe() const {
  if (path.empty()) return reason;
  return path + ": " + reason;
}

// Later calls change nothing, so an outer function may report its own failure without hiding the
// first, more exact one. The path is copied at the moment of the call, so the key or index scope
// has to be open by then.
void Decoder::fail(std::string reason) {
  if (!error_) error_ = DecodeError{path_, std::move(reason)};
}

// The wording completes messages such as "expected an object, found a number", hence the articles.
const char* typeName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::object: return "an object";
    case Value::value_t::array: return "an array";
    case Value::value_t::string: return "a text";
    case Value::value_t::boolean: return "a Boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
    case Value::value_t::number_float: return "a number";
    case Value::value_t::binary: return "binary data";
    case Value::value_t::discarded: return "nothing";
  }
  return "an unknown value";
}

// Gives a whole value integer storage, so 3.0 is written as 3 and not as 3.0; minus zero becomes
// 0. A fraction such as 2.5, a larger whole number, NaN and the infinities stay doubles.
Value number(double value) {
  // 2^53: beyond it not every integer is a double, and the text form of the
  // double is what readers compare against.
  constexpr double exactLimit = 9007199254740992.0;
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) <= exactLimit)
    return static_cast<std::int64_t>(value);
  return value;
}

// Accepts a number in any of its three storages, each with its own range test. Pass min at or
// below zero and max at or above it: the unsigned branch does not look at min, and it casts max to
// unsigned.
std::optional<std::int64_t> decodeSigned(const Value& in, std::int64_t min, std::int64_t max, Decoder& d) {
  if (in.is_number_unsigned()) {
    auto v = in.get<std::uint64_t>();
    // Compared as unsigned, because 2^63 and above would turn negative in the cast below.
    if (v > static_cast<std::uint64_t>(max)) {
      d.fail("integer " + std::to_string(v) + " out of range");
      return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
  }
  // This test is true for unsigned storage as well, so the unsigned branch has to come first.
  if (in.is_number_integer()) {
    auto v = in.get<std::int64_t>();
    if (v < min || v > max) {
      d.fail("integer " + std::to_string(v) + " out of range");
      return std::nullopt;
    }
    return v;
  }
  if (in.is_number_float()) {
    // 2.0 decodes as 2, while 2.5 fails. The largest 64-bit max rounds up to 2^63 as a double, so
    // the test against max alone would admit 2^63 and the cast would overflow; the strict
    // comparison with 2^63 stops that.
    double v = in.get<double>();
    // An exactly whole float is the same number; anything else is not an integer.
    if (std::isfinite(v) && std::trunc(v) == v && v >= static_cast<double>(min) &&
        v < -static_cast<double>(std::numeric_limits<std::int64_t>::min()) && v <= static_cast<double>(max))
      return static_cast<std::int64_t>(v);
    d.fail("expected an integer in range, found " + in.dump());
    return std::nullopt;
  }
  d.fail(std::string("expected an integer, found ") + typeName(in));
  return std::nullopt;
}

std::optional<std::uint64_t> decodeUnsigned(const Value& in, std::uint64_t max, Decoder& d) {
  if (in.is_number_unsigned()) {
    auto v = in.get<std::uint64_t>();
    if (v > max) {
      d.fail("integer " + std::to_string(v) + " out of range");
      return std::nullopt;
    }
    return v;
  }
  if (in.is_number_integer()) {  // signed storage: parsed negatives, or values built from signed types
    auto v = in.get<std::int64_t>();
    // The sign is tested before the cast: -1 would become 2^64 - 1, which passes when max is the
    // full 64-bit range.
    if (v < 0 || static_cast<std::uint64_t>(v) > max) {
      d.fail("integer " + std::to_string(v) + " out of range");
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(v);
  }
  if (in.is_number_float()) {
    double v = in.get<double>();
    // The literal is 2^64. The tests run left to right, so the cast in the last one sees only
    // values that fit.
    if (std::isfinite(v) && std::trunc(v) == v && v >= 0 && v < 18446744073709551616.0 &&
        static_cast<std::uint64_t>(v) <= max)
      return static_cast<std::uint64_t>(v);
    d.fail("expected an integer in range, found " + in.dump());
    return std::nullopt;
  }
  d.fail(std::string("expected an integer, found ") + typeName(in));
  return std::nullopt;
}

std::optional<std::string> formatISO8601(Date date) {
  if (!representable(date)) return std::nullopt;
  double unix = ReferenceClock::toUnixSeconds(date);
  // Rounds down, also before 1970: -0.5 becomes -1, which is 23:59:59 on 31 December 1969. The
  // fraction of a second is not written.
  auto whole = static_cast<std::time_t>(std::floor(unix));
  std::tm tm{};
  gmtime_r(&whole, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

std::optional<Date> parseISO8601(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS, optional fraction, then Z or ±HH:MM.
  int year, month, day, hour, minute, second, consumed = 0;
  std::string s(text);
  // The widths are only upper limits, so the count of characters read is checked too:
  // 2024-1-5T10:00:00 fills all six fields but ends after 17 characters and is refused.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second,
                  &consumed) != 6 || consumed != 19)
    return std::nullopt;
  // A second of 60 is let through for leap seconds; timegm carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  std::string_view rest = std::string_view(s).substr(19);
  double fraction = 0;
  if (!rest.empty() && rest.front() == '.') {
    std::size_t n = 1;
    double scale = 0.1;
    // Adds digit by digit: ".25" gives 2 * 0.1 + 5 * 0.01. If n is still 1 afterwards, no digit
    // followed the point and the text is refused.
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') {
      fraction += (rest[n] - '0') * scale;
      scale /= 10;
      ++n;
    }
    if (n == 1) return std::nullopt;
    rest.remove_prefix(n);
  }
  long offset = 0;
  if (rest == "Z") {
    offset = 0;
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    int oh = 0, om = 0;
    if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d", &oh, &om) != 2) return std::nullopt;
    // The offset is how far local time is ahead of UTC, so it is subtracted below: 12:00:00+02:00
    // gives 7200 and means 10:00:00Z.
    offset = (oh * 3600L + om * 60L) * (rest[0] == '+' ? 1 : -1);
  } else {
    return std::nullopt;
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Reads the fields as UTC, where mktime would apply the time zone of the process.
  std::time_t t = timegm(&tm);
  auto date = ReferenceClock::fromUnixSeconds(static_cast<double>(t - offset) + fraction);
  // Checked after the offset, which can push a date over the edge: 0001-01-01T00:00:00+01:00 lies
  // an hour before the earliest one.
  if (!representable(date)) return std::nullopt;
  return date;
}

Value encodeDate(Date date, const Encoder& encoder) {
  if (encoder.options().dates == DateForm::iso8601) {
    // A date no text can hold is written as null, as a number that is not finite is.
    if (auto text = formatISO8601(date)) return *std::move(text);
    return nullptr;
  }
  // This form keeps the fraction of a second that the text form drops.
  return number(referenceSeconds(date));
}

std::optional<Date> decodeDate(const Value& in, Decoder& decoder) {
  if (decoder.options().dates == DateForm::iso8601) {
    if (!in.is_string()) {
      decoder.fail(std::string("expected an ISO 8601 date text, found ") + typeName(in));
      return std::nullopt;
    }
    auto d = parseISO8601(in.get_ref<const std::string&>());
    if (!d) decoder.fail("not an ISO 8601 date: \"" + in.get<std::string>() + "\"");
    return d;
  }
  if (!in.is_number()) {
    decoder.fail(std::string("expected a date number, found ") + typeName(in));
    return std::nullopt;
  }
  auto date = dateFromReference(in.get<double>());
  if (!representable(date)) {
    decoder.fail("date " + in.dump() + " out of range");
    return std::nullopt;
  }
  return date;
}

// Writes [high, low], the two halves of a signed 128-bit count of attoseconds. One second is [0,
// 1000000000000000000]; minus one nanosecond is [-1, 18446744072709551616], which is 2^64 - 10^9
// in the low half.
Value encodeDuration(Duration duration) {
  __int128 atto = static_cast<__int128>(duration.count()) * attosecondsPerNanosecond;
  // Two's complement split: high is the arithmetic shift, low the bottom 64 bits.
  auto high = static_cast<std::int64_t>(atto >> 64);
  auto low = static_cast<std::uint64_t>(atto & (two64 - 1));
  Value out = Value::array();
  out.push_back(high);
  out.push_back(low);
  return out;
}

std::optional<Duration> decodeDuration(const Value& in, Decoder& decoder) {
  if (!in.is_array() || in.size() != 2) {
    decoder.fail(std::string("expected a duration [high, low], found ") + typeName(in));
    return std::nullopt;
  }
  std::optional<std::int64_t> high;
  std::optional<std::uint64_t> low;
  {
    auto scope = decoder.index(0);
    high = decodeSigned(in[0], std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                        decoder);
  }
  {
    auto scope = decoder.index(1);
    // Skipped once the decoder has failed; low then stays empty and the check below returns.
    if (!decoder.failed()) low = decodeUnsigned(in[1], std::numeric_limits<std::uint64_t>::max(), decoder);
  }
  if (!high || !low) return std::nullopt;
  // Cannot overflow: the extremes of the two halves give exactly the 128-bit range. [-1, 2^64 -
  // 10^9] comes back as -10^9, minus one nanosecond.
  __int128 atto = static_cast<__int128>(*high) * two64 + static_cast<__int128>(*low);
  // Round to the nearest nanosecond, halves away from zero. The pair spans the
  // whole 128-bit range, so divide first: adding the half could overflow.
  __int128 nanos = atto / attosecondsPerNanosecond;
  // The remainder takes the sign of atto, hence the two tests: 1.5 * 10^9 leaves 1 and 5 * 10^8
  // and rounds to 2, and its negative rounds to -2.
  __int128 rest = atto % attosecondsPerNanosecond;
  if (rest >= attosecondsPerNanosecond / 2)
    ++nanos;
  else if (rest <= -attosecondsPerNanosecond / 2)
    --nanos;
  if (nanos > std::numeric_limits<std::int64_t>::max() || nanos < std::numeric_limits<std::int64_t>::min()) {
    decoder.fail("duration out of range");
    return std::nullopt;
  }
  return Duration(static_cast<std::int64_t>(nanos));
}

// Keeps a pointer to the value, which must outlive the reader.
ObjectReader::ObjectReader(const Value& in, Decoder& decoder) : decoder_(decoder) {
  if (in.is_object()) object_ = &in;
  else decoder_.fail(std::string("expected an object, found ") + typeName(in));
}

// Null means that the key is absent. A key whose value is JSON null gives a pointer to that value.
const Value* ObjectReader::find(std::string_view key) const {
  if (!object_) return nullptr;
  auto it = object_->find(key);
  return it == object_->end() ? nullptr : &*it;
}

// Replaces out with {name: {}} and returns the inner object for the caller to fill. The reference
// points into out, so it is lost when out is assigned again.
Value& writeCase(Value& out, std::string_view name) {
  out = Value::object();
  return out[std::string(name)] = Value::object();
}

// Reads what writeCase writes. A case without values still needs its empty object. The name is a
// copy, but the pointer leads into the input, which must outlive it.
std::optional<std::pair<std::string, const Value*>> readCase(const Value& in, Decoder& decoder) {
  if (decoder.failed()) return std::nullopt;
  if (!in.is_object() || in.size() != 1) {
    decoder.fail("expected an object with exactly one case key");
    return std::nullopt;
  }
  auto it = in.begin();
  if (!it.value().is_object()) {
    auto scope = decoder.key(it.key());
    decoder.fail(std::string("expected the case's values as an object, found ") + typeName(it.value()));
    return std::nullopt;
  }
  return std::pair<std::string, const Value*>(it.key(), &it.value());
}

std::string dump(const Value& value, int indent) {
  // Invalid UTF-8 is written as the replacement character instead of throwing, and other non-ASCII
  // characters are written as they are. A negative indent gives a single line.
  return value.dump(indent, ' ', false, Value::error_handler_t::replace);
}

std::string dump(const SortedValue& value, int indent) {
  return value.dump(indent, ' ', false, SortedValue::error_handler_t::replace);
}

Result<Value> parse(std::string_view text, Comments comments) { return parseDocument<Value>(text, comments); }

Result<SortedValue> parseSorted(std::string_view text, Comments comments) {
  return parseDocument<SortedValue>(text, comments);
}

SortedValue sorted(const Value& value) { return SortedValue(value); }

}  // namespace ombrelith::core::json
