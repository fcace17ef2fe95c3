/*
 * Picks network mounts out of the mount list, names their protocol and server, and turns NFS
 * client statistics into read and write rates. Counters come from either a JSON report or a kernel
 * text table; both parsers add up protocol versions 3 and 4 and return nothing unless at least one
 * version gave a usable pair. Two such totals taken at different times then go to rate, which
 * divides their difference by the seconds between them. The code holds no state, so the caller
 * keeps the earlier sample.
 */
#include "Core/Devices/NetworkDrives.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/PercentEscapes.h"
#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core {

namespace {

// Percent escapes decoded; nothing when an escape is malformed or the result
// is not UTF-8.
std::optional<std::string> percentDecodedUTF8(std::string_view text) {
  auto out = percentDecoded(text);
  // Escapes can decode to arbitrary bytes, such as %FF, so the result is checked after decoding
  // rather than before.
  if (!out || !unicode::isValidUTF8(*out)) return std::nullopt;
  return out;
}

// A JSON number that is a whole number from 0 up to 2^64 - 1.
std::optional<std::uint64_t> wholeCount(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v);
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    // Written as !(v >= 0) so that NaN fails too. The upper bound is 2^64, since converting a
    // double that large to uint64_t is undefined; 3.0 passes as 3, 3.5 does not.
    if (!(v >= 0) || v >= 18446744073709551616.0 || std::trunc(v) != v) return std::nullopt;
    return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

}  // namespace

NetworkDrive::Kind NetworkDrive::kindOf(std::string_view fileSystem) {
  const std::string name = unicode::asciiLowercased(fileSystem);
  if (name == "smbfs") return Kind::smb;
  if (name == "nfs") return Kind::nfs;
  if (name == "afpfs") return Kind::afp;
  if (name == "webdav") return Kind::webdav;
  return Kind::other;
}

std::string NetworkDrive::title(Kind kind) {
  switch (kind) {
    case Kind::smb:
      return "SMB";
    case Kind::nfs:
      return "NFS";
    case Kind::afp:
      return "AFP";
    case Kind::webdav:
      return "WebDAV";
    case Kind::other:
      break;
  }
  return localized("Network");
}

std::vector<MountEntry> NetworkDrives::mounts(const std::vector<MountEntry>& entries) {
  std::vector<MountEntry> out;
  for (const auto& m : entries)
    if (!m.isLocal && m.isBrowsable && m.fileSystem != "autofs") out.push_back(m);
  return out;
}

std::optional<std::string> NetworkDrives::server(std::string_view source) {
  std::string_view text = source;
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos)
    text = text.substr(scheme + 3);
  else if (text.starts_with("//"))
    text = text.substr(2);
  if (const auto at = text.rfind('@'); at != std::string_view::npos) text = text.substr(at + 1);
  text = text.substr(0, text.find_first_of("/:"));
  // If decoding fails, the raw text serves as the host; only an empty host yields nothing.
  std::string host = percentDecodedUTF8(text).value_or(std::string(text));
  if (host.empty()) return std::nullopt;
  return host;
}

std::optional<NFSCounters> NFSCounters::parse(std::string_view json) {
  const auto parsed = json::parseSorted(json);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& root = *parsed;
  const auto client = root.find("Client Info");
  if (client == root.end() || !client->is_object()) return std::nullopt;

  NFSCounters sums;
  bool contributed = false;
  // A section that is absent, or whose Read or Write is not a whole count, is skipped, so one
  // version's bad data does not lose the other's.
  for (const char* key : {"NFSv3 RPC Counts", "NFSv4 Operation Counts"}) {
    const auto counts = client->find(key);
    if (counts == client->end() || !counts->is_object()) continue;
    const auto read = counts->find("Read");
    const auto write = counts->find("Write");
    if (read == counts->end() || write == counts->end()) continue;
    const auto reads = wholeCount(*read);
    const auto writes = wholeCount(*write);
    if (!reads || !writes) continue;
    // An overflow discards everything, since a wrapped total would look like a real but small
    // count.
    if (__builtin_add_overflow(sums.reads, *reads, &sums.reads) ||
        __builtin_add_overflow(sums.writes, *writes, &sums.writes))
      return std::nullopt;
    contributed = true;
  }
  if (!contributed) return std::nullopt;
  return sums;
}

std::optional<NFSCounters> NFSCounters::parseKernelTable(std::string_view text) {
  struct Calls {
    std::string_view line;
    std::size_t read, write;  // places among the counts, after the line's own count of them
  };
  // Places are zero-based: place 6 of proc3 is words[8], after the line's name and its count of
  // counters.
  static constexpr Calls versions[] = {{"proc3", 6, 7}, {"proc4", 1, 2}};
  NFSCounters sums;
  bool contributed = false;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    start = end + 1;

    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
      const auto from = line.find_first_not_of(" \t", at);
      if (from == std::string_view::npos) break;
      const auto to = std::min(line.find_first_of(" \t", from), line.size());
      words.push_back(line.substr(from, to - from));
      at = to;
    }
    for (const auto& version : versions) {
      if (words.empty() || words[0] != version.line) continue;
      auto number = [&](std::size_t place) -> std::optional<std::uint64_t> {
        if (place + 2 >= words.size()) return std::nullopt;
        std::uint64_t value = 0;
        const auto word = words[place + 2];
        const auto [rest, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        // The whole word must be digits that fit 64 bits; "12x" stops early and is refused.
        if (error != std::errc() || rest != word.data() + word.size()) return std::nullopt;
        return value;
      };
      const auto reads = number(version.read), writes = number(version.write);
      if (!reads || !writes) continue;
      if (__builtin_add_overflow(sums.reads, *reads, &sums.reads) ||
          __builtin_add_overflow(sums.writes, *writes, &sums.writes))
        return std::nullopt;
      contributed = true;
    }
  }
  if (!contributed) return std::nullopt;
  return sums;
}

std::optional<NFSCounters::Rate> NFSCounters::rate(const NFSCounters& from, const NFSCounters& to, double seconds) {
  // A counter below its earlier value, as after a reset, gives no rate, so the unsigned
  // subtractions below cannot wrap. From 100 to 160 reads over 30 seconds is 2 per second.
  if (!(seconds > 0) || to.reads < from.reads || to.writes < from.writes) return std::nullopt;
  return Rate{static_cast<double>(to.reads - from.reads) / seconds,
              static_cast<double>(to.writes - from.writes) / seconds};
}

}  // namespace ombrelith::core
