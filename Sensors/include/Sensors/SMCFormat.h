#pragma once

// The byte forms of Apple's system management controller: four-character
// codes, a key's information block and the 80-byte parameter record that its
// kernel user client takes and answers. Linux machines have no such
// controller (SMC reads the hardware monitors instead), so none of this is on
// the live path; the forms are exact so that a record read from the
// controller, or captured from one, decodes to the same values here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Record.h"

namespace ombrelith::sensors {

// A key name ("TB0T", "#KEY") or a data type ("sp78", "flt ") as a number
// whose most significant byte is the first character: the first four bytes of
// the text folded in order, so a shorter text gives a smaller number and a
// longer one is cut to four bytes.
std::uint32_t fourCharCode(std::string_view name);

// The four bytes of a code from the most significant down, as ASCII text;
// "????" when any byte is above 127. Every ASCII byte is kept as it is, NUL
// and other control bytes included, so a name read from the controller
// converts back to the very code it came from.
std::string fourCharName(std::uint32_t code);

// What the controller tells about a key: the size of its value in bytes, its
// data type's code, its attribute bits (kept, not used) and three bytes of
// padding taken over from the answer.
struct SMCKeyInfo {
  std::uint32_t dataSize = 0;
  std::uint32_t dataType = 0;
  std::uint8_t attributes = 0;
  std::array<std::uint8_t, 3> padding{};

  friend bool operator==(const SMCKeyInfo&, const SMCKeyInfo&) = default;
};
OMBRELITH_RECORD(SMCKeyInfo, dataSize, dataType, attributes, padding);

// The record exchanged with the controller's user client, laid out as its
// driver defines it. An input record starts all zero; a request sets only
// the fields its command reads.
struct SMCParam {
  static constexpr std::size_t size = 80;
  static constexpr std::size_t valueCapacity = 32;

  // The user client's method that takes one record and answers one.
  static constexpr std::uint32_t selector = 2;
  // Commands.
  static constexpr std::uint8_t readValue = 5;    // the value of `key`, `keyInfo.dataSize` bytes
  static constexpr std::uint8_t keyAtIndex = 8;   // the key at `index`
  static constexpr std::uint8_t readKeyInfo = 9;  // the information block of `key`

  std::uint32_t key = 0;
  std::array<std::uint8_t, 24> versionAndLimits{};  // zero on input, ignored in answers
  SMCKeyInfo keyInfo;
  std::uint8_t result = 0;  // the controller's result code: 0 is success
  std::uint8_t status = 0;
  std::uint8_t command = 0;
  std::uint8_t alignment = 0;
  std::uint32_t index = 0;
  std::array<std::uint8_t, valueCapacity> bytes{};

  static SMCParam keyInfoRequest(std::uint32_t key);
  static SMCParam readRequest(std::uint32_t key, std::uint32_t dataSize);
  static SMCParam indexRequest(std::uint32_t index);

  bool succeeded() const { return result == 0; }
  // The meaningful value bytes of an answer to a read of a key of that size:
  // the first min(dataSize, 32).
  std::vector<std::uint8_t> valueBytes(std::uint32_t dataSize) const;

  // The record's bytes, multi-byte fields little-endian (the controller's
  // machines are little-endian), and back.
  std::array<std::uint8_t, size> encode() const;
  static SMCParam decode(std::span<const std::uint8_t, size> record);

  friend bool operator==(const SMCParam&, const SMCParam&) = default;
};

static_assert(sizeof(SMCKeyInfo) == 12);
static_assert(offsetof(SMCKeyInfo, dataType) == 4 && offsetof(SMCKeyInfo, attributes) == 8 &&
              offsetof(SMCKeyInfo, padding) == 9);
static_assert(sizeof(SMCParam) == SMCParam::size);
static_assert(offsetof(SMCParam, key) == 0 && offsetof(SMCParam, versionAndLimits) == 4 &&
              offsetof(SMCParam, keyInfo) == 28 && offsetof(SMCParam, result) == 40 &&
              offsetof(SMCParam, status) == 41 && offsetof(SMCParam, command) == 42 &&
              offsetof(SMCParam, alignment) == 43 && offsetof(SMCParam, index) == 44 &&
              offsetof(SMCParam, bytes) == 48);

}  // namespace ombrelith::sensors
