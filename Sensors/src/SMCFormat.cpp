/*
 * Packs and unpacks the fixed-size SMC parameter record and converts four-character names to and
 * from 32-bit codes. The request builders fill in a key or index and a command, encode() lays the
 * record out as bytes, and decode() reads one back, from which valueBytes() takes the value.
 * Integers are written byte by byte, so the layout does not depend on the host's byte order.
 */
#include "Sensors/SMCFormat.h"

#include <algorithm>

namespace ombrelith::sensors {

namespace {

void putLittle32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t little32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

// The first character ends up in the highest byte: "Tp01" gives 0x54703031. Longer names are cut
// at four characters; shorter ones are not padded, so "F" gives 0x46.
std::uint32_t fourCharCode(std::string_view name) {
  std::uint32_t code = 0;
  for (char c : name.substr(0, 4)) code = (code << 8) | static_cast<unsigned char>(c);
  return code;
}

std::string fourCharName(std::uint32_t code) {
  std::string name(4, '\0');
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<std::uint8_t>(code >> (8 * (3 - i)));
    if (byte > 127) return "????";
    name[static_cast<std::size_t>(i)] = static_cast<char>(byte);
  }
  return name;
}

SMCParam SMCParam::keyInfoRequest(std::uint32_t key) {
  SMCParam param;
  param.key = key;
  param.command = readKeyInfo;
  return param;
}

SMCParam SMCParam::readRequest(std::uint32_t key, std::uint32_t dataSize) {
  SMCParam param;
  param.key = key;
  param.keyInfo.dataSize = dataSize;
  param.command = readValue;
  return param;
}

SMCParam SMCParam::indexRequest(std::uint32_t index) {
  SMCParam param;
  param.index = index;
  param.command = keyAtIndex;
  return param;
}

std::vector<std::uint8_t> SMCParam::valueBytes(std::uint32_t dataSize) const {
  // dataSize may exceed the record's room for a value, so the count is capped to stay inside
  // bytes.
  const auto count = std::min<std::size_t>(dataSize, valueCapacity);
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::array<std::uint8_t, SMCParam::size> SMCParam::encode() const {
  // Starts zeroed, so bytes that no field covers go out as 0. The offsets must stay the same as in
  // decode().
  std::array<std::uint8_t, size> out{};
  // Lowest byte first: the code 0x54703031 is stored as 31 30 70 54.
  putLittle32(&out[0], key);
  std::ranges::copy(versionAndLimits, out.begin() + 4);
  putLittle32(&out[28], keyInfo.dataSize);
  putLittle32(&out[32], keyInfo.dataType);
  out[36] = keyInfo.attributes;
  std::ranges::copy(keyInfo.padding, out.begin() + 37);
  out[40] = result;
  out[41] = status;
  out[42] = command;
  out[43] = alignment;
  putLittle32(&out[44], index);
  std::ranges::copy(bytes, out.begin() + 48);
  return out;
}

SMCParam SMCParam::decode(std::span<const std::uint8_t, size> record) {
  SMCParam param;
  param.key = little32(&record[0]);
  std::copy_n(record.begin() + 4, param.versionAndLimits.size(), param.versionAndLimits.begin());
  param.keyInfo.dataSize = little32(&record[28]);
  param.keyInfo.dataType = little32(&record[32]);
  param.keyInfo.attributes = record[36];
  std::copy_n(record.begin() + 37, param.keyInfo.padding.size(), param.keyInfo.padding.begin());
  param.result = record[40];
  param.status = record[41];
  param.command = record[42];
  param.alignment = record[43];
  param.index = little32(&record[44]);
  std::copy_n(record.begin() + 48, param.bytes.size(), param.bytes.begin());
  return param;
}

}  // namespace ombrelith::sensors
