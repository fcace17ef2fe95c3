// The sample reply's compact form: the readings as fixed-width little-endian
// fields with their texts' bytes, about half the JSON's size, written and read
// with copies instead of number formatting and parsing, which at 2,000
// processes were most of what the reply cost on both sides.
//
// Layout, before the newline escape below: the marker byte, then for each
// reading
//   pid i32, parentPID i32, uid u32, flags u8 (1: has a path, 2: complete),
//   startTime f64 (seconds from the reference date), cpuTime i64 (ns),
//   childCPUTime i64 (ns; not in the older marker's layout),
//   footprintBytes, diskReadBytes, diskWriteBytes, energyNJ, wakeups u64,
//   name length u32, path length u32, the name's bytes, the path's bytes.
// The reply stays one line: every "\n" and escape byte in it is written as
// the escape byte followed by the byte XOR 0x20.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/UnicodeText.h"
#include "Sampling/HelperContract.h"

namespace ombrelith::sampling {

namespace {

static_assert(std::endian::native == std::endian::little, "the compact reply is written as the machine lays it out");

constexpr char compactEscape = '\x1b';
constexpr std::size_t compactFixedBytes = 4 + 4 + 4 + 1 + 8 + 8 + 8 + 8 * 5 + 4 + 4;
constexpr std::size_t olderCompactFixedBytes = compactFixedBytes - 8;  // without childCPUTime
constexpr std::uint8_t compactHasPath = 1, compactComplete = 2;

template <typename Value>
char* compactPut(char* at, Value value) {
  std::memcpy(at, &value, sizeof value);
  return at + sizeof value;
}

template <typename Value>
Value compactGet(const char*& at) {
  Value value;
  std::memcpy(&value, at, sizeof value);
  at += sizeof value;
  return value;
}

bool compactSpecial(char c) { return c == '\n' || c == compactEscape; }

// Starts well inside what the JSON form's readers take (years 1 to 9999), as
// its direct reader bounds them: a reading read from either form can be
// written in both.
bool compactStart(double seconds) { return seconds >= -6.0e10 && seconds <= 2.5e11; }

// Names and paths are nearly always ASCII, which is valid UTF-8: eight bytes
// are looked at at once and only a text with another byte is checked in full.
bool compactValidText(std::string_view text) {
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    if (word & 0x8080808080808080ull) return core::unicode::isValidUTF8(text);
  }
  for (; at < text.size(); ++at)
    if (static_cast<unsigned char>(text[at]) >= 0x80) return core::unicode::isValidUTF8(text);
  return true;
}

}  // namespace

std::optional<std::string> encodeCompactSampleReply(const std::vector<core::ProcessReading>& readings) {
  std::size_t size = 1;
  for (const auto& r : readings) {
    const double start = core::referenceSeconds(r.startTime);
    if (!compactStart(start) || !compactValidText(r.name) ||
        (r.executablePath && !compactValidText(*r.executablePath)))
      return std::nullopt;
    if (r.name.size() > UINT32_MAX || (r.executablePath && r.executablePath->size() > UINT32_MAX)) return std::nullopt;
    size += compactFixedBytes + r.name.size() + (r.executablePath ? r.executablePath->size() : 0);
  }

  thread_local std::string raw;
  raw.resize_and_overwrite(size, [&](char* begin, std::size_t) {
    char* at = begin;
    *at++ = compactSampleReplyMarker;
    for (const auto& r : readings) {
      const std::uint8_t flags = (r.executablePath ? compactHasPath : 0) | (r.isComplete ? compactComplete : 0);
      at = compactPut(at, r.pid);
      at = compactPut(at, r.parentPID);
      at = compactPut(at, r.uid);
      at = compactPut(at, flags);
      at = compactPut(at, core::referenceSeconds(r.startTime));
      at = compactPut(at, static_cast<std::int64_t>(r.cpuTime.count()));
      at = compactPut(at, static_cast<std::int64_t>(r.childCPUTime.count()));
      at = compactPut(at, r.footprintBytes);
      at = compactPut(at, r.diskReadBytes);
      at = compactPut(at, r.diskWriteBytes);
      at = compactPut(at, r.energyNJ);
      at = compactPut(at, r.wakeups);
      const std::string_view path = r.executablePath ? std::string_view(*r.executablePath) : std::string_view();
      at = compactPut(at, static_cast<std::uint32_t>(r.name.size()));
      at = compactPut(at, static_cast<std::uint32_t>(path.size()));
      std::memcpy(at, r.name.data(), r.name.size());
      at += r.name.size();
      if (!path.empty()) std::memcpy(at, path.data(), path.size());
      at += path.size();
    }
    return static_cast<std::size_t>(at - begin);
  });

  // Escaped run by run: memchr finds the next of each special byte far
  // faster than a test of every byte, and the runs between are copied whole.
  // At most every byte doubles.
  std::string line;
  line.resize_and_overwrite(raw.size() * 2, [&](char* begin, std::size_t) {
    char* at = begin;
    const char* from = raw.data();
    const char* const end = from + raw.size();
    const char* newline = static_cast<const char*>(std::memchr(from, '\n', raw.size()));
    const char* escape = static_cast<const char*>(std::memchr(from, compactEscape, raw.size()));
    for (;;) {
      const char* next = !newline ? escape : !escape ? newline : std::min(newline, escape);
      const char* runEnd = next ? next : end;
      std::memcpy(at, from, static_cast<std::size_t>(runEnd - from));
      at += runEnd - from;
      if (!next) break;
      *at++ = compactEscape;
      *at++ = static_cast<char>(*next ^ 0x20);
      from = next + 1;
      const auto rest = static_cast<std::size_t>(end - from);
      if (next == newline) newline = static_cast<const char*>(std::memchr(from, '\n', rest));
      if (next == escape) escape = static_cast<const char*>(std::memchr(from, compactEscape, rest));
    }
    return static_cast<std::size_t>(at - begin);
  });
  return line;
}

bool decodeCompactSampleReplyInto(std::string_view line, std::vector<core::ProcessReading>& readings) {
  if (!isCompactSampleReply(line)) return false;
  const bool older = line.front() == olderCompactSampleReplyMarker;
  const std::size_t fixedBytes = older ? olderCompactFixedBytes : compactFixedBytes;
  // A raw newline never belongs to the line; escapes are undone run by run.
  if (std::memchr(line.data(), '\n', line.size())) return false;
  thread_local std::string raw;
  bool escaped = true;
  raw.resize_and_overwrite(line.size(), [&](char* begin, std::size_t) {
    char* at = begin;
    const char* from = line.data();
    const char* const end = from + line.size();
    for (;;) {
      const auto rest = static_cast<std::size_t>(end - from);
      const char* next = static_cast<const char*>(std::memchr(from, compactEscape, rest));
      const char* runEnd = next ? next : end;
      std::memcpy(at, from, static_cast<std::size_t>(runEnd - from));
      at += runEnd - from;
      if (!next) break;
      if (next + 1 == end) return std::size_t{0};
      const char original = static_cast<char>(next[1] ^ 0x20);
      if (!compactSpecial(original)) return std::size_t{0};
      *at++ = original;
      from = next + 2;
    }
    escaped = false;
    return static_cast<std::size_t>(at - begin);
  });
  if (escaped) return false;

  const char* at = raw.data() + 1;
  const char* const end = raw.data() + raw.size();
  // The kept readings are overwritten in place, every field of each, so
  // their texts keep their storage from one reply to the next.
  readings.reserve(raw.size() / (fixedBytes + 16));
  std::size_t count = 0;
  while (at != end) {
    if (static_cast<std::size_t>(end - at) < fixedBytes) return false;
    if (count == readings.size()) readings.emplace_back();
    core::ProcessReading& r = readings[count];
    r.pid = compactGet<std::int32_t>(at);
    r.parentPID = compactGet<std::int32_t>(at);
    r.uid = compactGet<std::uint32_t>(at);
    const auto flags = compactGet<std::uint8_t>(at);
    const auto start = compactGet<double>(at);
    const auto cpuNs = compactGet<std::int64_t>(at);
    const auto childCPUNs = older ? std::int64_t{0} : compactGet<std::int64_t>(at);
    r.footprintBytes = compactGet<std::uint64_t>(at);
    r.diskReadBytes = compactGet<std::uint64_t>(at);
    r.diskWriteBytes = compactGet<std::uint64_t>(at);
    r.energyNJ = compactGet<std::uint64_t>(at);
    r.wakeups = compactGet<std::uint64_t>(at);
    const auto nameBytes = compactGet<std::uint32_t>(at);
    const auto pathBytes = compactGet<std::uint32_t>(at);
    if ((flags & ~(compactHasPath | compactComplete)) != 0 || !compactStart(start)) return false;
    if (!(flags & compactHasPath) && pathBytes != 0) return false;
    if (static_cast<std::uint64_t>(end - at) < std::uint64_t{nameBytes} + pathBytes) return false;
    const std::string_view name(at, nameBytes);
    at += nameBytes;
    const std::string_view path(at, pathBytes);
    at += pathBytes;
    if (!compactValidText(name) || ((flags & compactHasPath) && !compactValidText(path))) return false;
    r.name.assign(name);
    if (!(flags & compactHasPath))
      r.executablePath.reset();
    else if (r.executablePath)
      r.executablePath->assign(path);
    else
      r.executablePath.emplace(path);
    r.startTime = core::dateFromReference(start);
    r.cpuTime = core::Duration(cpuNs);
    r.childCPUTime = core::Duration(childCPUNs);
    r.isComplete = (flags & compactComplete) != 0;
    ++count;
  }
  readings.resize(count);
  return true;
}

std::optional<std::vector<core::ProcessReading>> decodeCompactSampleReply(std::string_view line) {
  std::vector<core::ProcessReading> readings;
  if (!decodeCompactSampleReplyInto(line, readings)) return std::nullopt;
  return readings;
}

}  // namespace ombrelith::sampling
