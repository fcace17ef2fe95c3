/*
 * Sorts an IP address by how far it reaches: this computer, the local link, a private network or
 * the internet. The entry point lowercases the text and picks the IPv4 or IPv6 reader by family.
 * Both judge the text alone, and whatever matches no special range counts as internet.
 */
#include "Core/Network/NetworkAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core {

namespace {

// Ordinary integer reading: an optional sign, then digits, within 64 bits.
std::optional<std::int64_t> readInteger(std::string_view text) {
  auto number = unicode::readSignedDecimal(text);
  if (!number) return std::nullopt;
  constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
  if (!number->negative) {
    if (number->magnitude > maxPositive) return std::nullopt;
    return static_cast<std::int64_t>(number->magnitude);
  }
  if (number->magnitude > maxPositive + 1) return std::nullopt;
  // Negating magnitude - 1 and then subtracting 1 reaches INT64_MIN, whose magnitude 2^63 has no
  // positive int64 form. For 5 it gives -4 - 1 = -5, and 0 wraps round to 0.
  return static_cast<std::int64_t>(-(number->magnitude - 1)) - 1;
}

NetworkAddressReach ipv4Reach(std::string_view text) {
  std::vector<std::int64_t> numbers;
  std::size_t start = 0;
  // The last piece is treated as if a dot followed it, so start passes size and the loop ends.
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    if (dot > start)
      if (auto n = readInteger(text.substr(start, dot - start))) numbers.push_back(*n);
    start = dot + 1;
  }
  if (numbers.size() != 4) return NetworkAddressReach::internet;
  const std::int64_t first = numbers[0], second = numbers[1];
  if (first == 10) return NetworkAddressReach::privateNetwork;
  // Both ends belong to the range: a second number of 127 is still private, 128 is internet.
  if (first == 100 && second >= 64 && second <= 127) return NetworkAddressReach::privateNetwork;  // shared space
  if (first == 127) return NetworkAddressReach::thisMac;
  if (first == 169 && second == 254) return NetworkAddressReach::localLink;
  if (first == 172 && second >= 16 && second <= 31) return NetworkAddressReach::privateNetwork;
  if (first == 192 && second == 168) return NetworkAddressReach::privateNetwork;
  return NetworkAddressReach::internet;
}

NetworkAddressReach ipv6Reach(std::string_view text) {
  if (text == "::1") return NetworkAddressReach::thisMac;
  // fe80::/10; a zone suffix ("%en0") after the address changes nothing.
  for (std::string_view prefix : {"fe8", "fe9", "fea", "feb"})
    if (text.starts_with(prefix)) return NetworkAddressReach::localLink;
  if (text.starts_with("fc") || text.starts_with("fd")) return NetworkAddressReach::privateNetwork;
  return NetworkAddressReach::internet;
}

}  // namespace

NetworkAddressReach networkAddressReach(std::string_view address, NetworkAddressFamily family) {
  // The IPv6 prefixes are written in lower case, so "FE80" matches only after this.
  const std::string text = unicode::lowercased(address);
  return family == NetworkAddressFamily::ipv4 ? ipv4Reach(text) : ipv6Reach(text);
}

}  // namespace ombrelith::core
