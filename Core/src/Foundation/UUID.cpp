/*
 * Makes, reads and writes 16-byte UUIDs. Both generators fill the bytes and finish in versionFour;
 * secret hands a failure of the kernel's source back as an error value. The JSON pair goes through
 * text and parse, so the stored form is the 36-character text.
 */
#include "Core/Foundation/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

namespace {

// Six bits are fixed and the other 122 keep their value: 0xFF in byte 6 becomes 0x4F, and in byte
// 8 it becomes 0xBF.
UUID versionFour(UUID u) {
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);  // version 4
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return u;
}

}  // namespace

UUID UUID::random() {
  static thread_local std::random_device device;
  UUID u;
  for (std::size_t i = 0; i < u.bytes.size(); i += 4) {
    auto r = device();
    for (std::size_t j = 0; j < 4; ++j) u.bytes[i + j] = static_cast<std::uint8_t>(r >> (8 * j));
  }
  return versionFour(u);
}

std::expected<UUID, std::error_code> UUID::secret() {
  UUID u;
  std::size_t filled = 0;
  while (filled < u.bytes.size()) {
    // Without flags it waits until the kernel's pool has been seeded once,
    // and is never cut short for 16 bytes but by a signal.
    const ssize_t n = ::getrandom(u.bytes.data() + filled, u.bytes.size() - filled, 0);
    if (n < 0) {
      // A signal is no failure here: filled is unchanged, so the same request is made again.
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    filled += static_cast<std::size_t>(n);
  }
  return versionFour(u);
}

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  UUID u;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // The length check and the skipped hyphens keep i + 1 in range: the last pair is at 34 and 35.
    int hi = nibble(text[i]), lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    u.bytes[byte++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  return u;
}

std::string UUID::text() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 land at characters 8, 13, 18 and 23, where parse expects
    // them.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 0x0F]);
  }
  return out;
}

void toJSON(json::Value& out, const UUID& value, json::Encoder&) { out = value.text(); }

void fromJSON(const json::Value& in, UUID& value, json::Decoder& decoder) {
  if (!in.is_string()) return decoder.fail(std::string("expected a UUID text, found ") + json::typeName(in));
  // value is assigned only after a successful parse, so a failed decode leaves it as it was.
  auto parsed = UUID::parse(in.get_ref<const std::string&>());
  if (!parsed) return decoder.fail("not a UUID: \"" + in.get<std::string>() + "\"");
  value = *parsed;
}

}  // namespace ombrelith::core
