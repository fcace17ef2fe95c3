// The JSON value forms every record is built from: dates (seconds since the
// reference date, or ISO 8601 texts), durations ([high, low] attoseconds),
// UUIDs, integers in a field's range and reals. The input is read both as a
// JSON document and as a bare text. Whatever decodes must write back to a form
// that decodes to the same value, except where the form says it rounds: an
// ISO 8601 text keeps whole seconds, and a real that is not finite is written
// as null and reads back as NaN.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/UUID.h"

namespace {

using namespace ombrelith::core;

void dates(const json::Value& value) {
  const json::Options reference{json::DateForm::referenceSeconds};
  if (auto date = json::decode<Date>(value, reference)) {
    auto again = json::decode<Date>(json::encode(*date, reference), reference);
    if (!again || *again != *date) std::abort();
  }
  const json::Options iso{json::DateForm::iso8601};
  if (auto date = json::decode<Date>(value, iso)) {
    // Within the years a text holds, so it has a text; the text keeps the
    // whole second at or before the date.
    const json::Value written = json::encode(*date, iso);
    if (!written.is_string()) std::abort();
    auto again = json::decode<Date>(written, iso);
    if (!again || *again > *date || *date - *again >= std::chrono::seconds(1)) std::abort();
    if (json::encode(*again, iso) != written) std::abort();
  }
}

void durations(const json::Value& value) {
  if (auto duration = json::decode<Duration>(value)) {
    auto again = json::decode<Duration>(json::encode(*duration));
    if (!again || *again != *duration) std::abort();
  }
}

template <class Integer>
void integer(const json::Value& value) {
  if (auto number = json::decode<Integer>(value)) {
    auto again = json::decode<Integer>(json::parse(json::dump(json::encode(*number))).value());
    if (!again || *again != *number) std::abort();
  }
}

void real(const json::Value& value) {
  if (auto number = json::decode<double>(value)) {
    // Through the text, as a file would carry it.
    auto parsed = json::parse(json::dump(json::encode(*number)));
    if (!parsed) std::abort();
    auto again = json::decode<double>(*parsed);
    if (!again) std::abort();
    if (!std::isfinite(*number)) {
      if (!std::isnan(*again)) std::abort();
    } else if (std::memcmp(&*again, &*number, sizeof(double)) != 0 && !(*again == 0 && *number == 0)) {
      std::abort();  // a zero may lose its sign: "-0" is written as the integer 0
    }
  }
}

void uuid(const json::Value& value) {
  if (auto id = json::decode<UUID>(value)) {
    auto again = json::decode<UUID>(json::encode(*id));
    if (!again || *again != *id) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto id = UUID::parse(text)) {
    const std::string written = id->text();
    if (written.size() != 36 || UUID::parse(written) != id) std::abort();
    for (char c : written)
      if (c >= 'a' && c <= 'z') std::abort();  // upper case
  }
  if (auto date = json::parseISO8601(text)) {
    auto written = json::formatISO8601(*date);
    if (!written) std::abort();
    auto again = json::parseISO8601(*written);
    if (!again || *again > *date || json::formatISO8601(*again) != written) std::abort();
  }

  auto document = json::parse(text);
  if (!document) return 0;
  dates(*document);
  durations(*document);
  integer<std::int64_t>(*document);
  integer<std::uint64_t>(*document);
  integer<std::int32_t>(*document);
  integer<std::uint16_t>(*document);
  real(*document);
  uuid(*document);
  return 0;
}
