#include "Core/Devices/PowerEvent.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <set>
#include <vector>

#include "Core/Devices/PowerEventStore.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

namespace {

struct CauseRow {
  WakeCause cause;
  std::vector<std::string_view> patterns;
};

// In order: the first row with a matching pattern gives the cause, so a
// reason naming both the charger and the clock is the charger's.
const std::vector<CauseRow>& causeRows() {
  static const std::vector<CauseRow> rows = {
      {WakeCause::lid, {"lid"}},
      {WakeCause::powerButton, {"pwrbtn", "powerbutton", "power_button"}},
      {WakeCause::keyboardOrTrackpad, {"multi-touch", "keyboard", "trackpad", "hid", "useractivity"}},
      {WakeCause::powerAdapter, {"acattach", "adapter", "charger"}},
      {WakeCause::network, {"wifi", "wlan", "arp", "network", "en0", "wake-on-lan"}},
      {WakeCause::bluetooth, {"bluetooth", "bt"}},
      {WakeCause::usb, {"usb", "xhc"}},
      {WakeCause::scheduled, {"rtc", "maintenance", "alarm", "scheduled"}},
  };
  return rows;
}

// Patterns this long also match inside a token; shorter ones ("rtc", "bt")
// would match too much there.
constexpr std::size_t substringPatternLength = 5;

bool isSeparator(char c) { return c == ' ' || c == '.' || c == ',' || c == ':' || c == '(' || c == ')'; }

std::string lowercased(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace

WakeCause wakeCause(std::string_view reason) {
  const std::string text = lowercased(reason);
  std::set<std::string_view> tokens;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || isSeparator(text[i])) {
      if (i > start) tokens.insert(std::string_view(text).substr(start, i - start));
      start = i + 1;
    }
  }
  auto matches = [&](std::string_view pattern) {
    for (std::string_view token : tokens)
      if (token.substr(0, pattern.size()) == pattern) return true;
    return pattern.size() >= substringPatternLength && text.find(pattern) != std::string::npos;
  };
  for (const auto& row : causeRows())
    for (std::string_view pattern : row.patterns)
      if (matches(pattern)) return row.cause;
  return WakeCause::other;
}

OMBRELITH_JSON_FIELDS(PowerEvent);

std::expected<std::vector<PowerEvent>, StoreError> PowerEventStore::powerEvents(Date from, Date to) {
  // A day count no store keeps history for: every kept event.
  constexpr std::int64_t everyKeptDay = 1'000'000;
  auto all = powerEvents(everyKeptDay);
  if (!all) return all;
  std::erase_if(*all, [&](const PowerEvent& e) { return !(e.at >= from && e.at < to); });
  return all;
}

}  // namespace ombrelith::core
