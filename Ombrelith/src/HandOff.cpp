/*
 * Packs a launch's folder and arguments into one block of bytes and reads such a block back. After
 * the magic come the payload's length and a newline, then the folder and the arguments, each field
 * closed by a zero byte. The reader can be called with what has arrived so far: incomplete asks
 * for more bytes, invalid means the format is broken.
 */
#include "Ombrelith/HandOff.h"

#include <algorithm>
#include <charconv>

namespace ombrelith::shell {

namespace {

// The length line: decimal digits and a newline, at most 7 digits (the
// payload limit has 6).
constexpr std::size_t handOffLengthDigits = 7;

}  // namespace

// For the folder /a and the argument b the payload is 5 bytes, so the length line reads 5. A zero
// byte inside a field would split it in two on reading, hence the refusal.
std::optional<std::string> HandOff::encoded() const {
  if (arguments.size() > mostArguments) return std::nullopt;
  std::string payload;
  const auto addField = [&](const std::string& field) {
    payload += field;
    payload += '\0';
  };
  addField(directory);
  for (const auto& argument : arguments) addField(argument);
  if (payload.size() > largestPayload) return std::nullopt;
  for (const auto& field : arguments)
    if (field.find('\0') != std::string::npos) return std::nullopt;
  if (directory.find('\0') != std::string::npos) return std::nullopt;
  return std::string(magic) + std::to_string(payload.size()) + "\n" + payload;
}

HandOffReading HandOffReading::read(std::string_view bytes) {
  using Status = HandOffReading::Status;
  const auto invalid = HandOffReading{Status::invalid, std::nullopt};
  const auto incomplete = HandOffReading{Status::incomplete, std::nullopt};
  const std::size_t compared = std::min(bytes.size(), HandOff::magic.size());
  if (bytes.substr(0, compared) != HandOff::magic.substr(0, compared)) return invalid;
  if (bytes.size() < HandOff::magic.size()) return incomplete;
  std::string_view rest = bytes.substr(HandOff::magic.size());
  const auto newline = rest.find('\n');
  const std::string_view digits = rest.substr(0, newline);
  // Without a newline yet, digits is all of the rest, so an overlong line is refused without
  // waiting for its end.
  if (digits.size() > handOffLengthDigits) return invalid;
  for (char c : digits)
    if (c < '0' || c > '9') return invalid;
  if (newline == std::string_view::npos) return incomplete;
  // One spelling per length: no leading zeros.
  if (digits.empty() || digits.front() == '0') return invalid;
  std::size_t length = 0;
  // Cannot fail or overflow, with one to seven checked digits.
  std::from_chars(digits.data(), digits.data() + digits.size(), length);
  if (length == 0 || length > HandOff::largestPayload) return invalid;
  rest.remove_prefix(newline + 1);
  if (rest.size() < length) return incomplete;
  if (rest.size() > length) return invalid;
  // A closing zero byte here means each find in the loop succeeds.
  if (rest.back() != '\0') return invalid;

  HandOff handOff;
  bool first = true;
  std::size_t start = 0;
  while (start < rest.size()) {
    const auto end = rest.find('\0', start);
    std::string field(rest.substr(start, end - start));
    if (first) {
      handOff.directory = std::move(field);
      first = false;
    } else {
      if (handOff.arguments.size() == HandOff::mostArguments) return invalid;
      handOff.arguments.push_back(std::move(field));
    }
    start = end + 1;
  }
  return HandOffReading{Status::complete, std::move(handOff)};
}

}  // namespace ombrelith::shell
