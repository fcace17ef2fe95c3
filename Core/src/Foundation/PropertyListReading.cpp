#include "Core/Foundation/PropertyListReading.h"

#include <cstdint>
#include <limits>

namespace ombrelith::core::plist {

namespace {
// Property lists the parsers read are a few kilobytes; anything near this is
// not what the tools write.
constexpr std::size_t largestDocument = 16u << 20;

bool hasType(plist_t node, plist_type type) { return node != nullptr && plist_get_node_type(node) == type; }
}  // namespace

std::optional<Document> Document::parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > largestDocument) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (root == nullptr) return std::nullopt;
  return Document(root);
}

bool isDictionary(plist_t node) { return hasType(node, PLIST_DICT); }
bool isArray(plist_t node) { return hasType(node, PLIST_ARRAY); }

plist_t item(plist_t dictionary, const char* key) {
  if (!isDictionary(dictionary)) return nullptr;
  return plist_dict_get_item(dictionary, key);
}

std::vector<plist_t> elements(plist_t array) {
  std::vector<plist_t> out;
  if (!isArray(array)) return out;
  const std::uint32_t count = plist_array_get_size(array);
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (plist_t element = plist_array_get_item(array, i)) out.push_back(element);
  }
  return out;
}

std::optional<std::string> text(plist_t node) {
  if (!hasType(node, PLIST_STRING)) return std::nullopt;
  std::uint64_t length = 0;
  const char* p = plist_get_string_ptr(node, &length);
  if (p == nullptr) return std::string();
  return std::string(p, static_cast<std::size_t>(length));
}

std::optional<bool> boolean(plist_t node) {
  if (!hasType(node, PLIST_BOOLEAN)) return std::nullopt;
  std::uint8_t value = 0;
  plist_get_bool_val(node, &value);
  return value != 0;
}

std::optional<double> number(plist_t node) {
  if (hasType(node, PLIST_REAL)) {
    double value = 0;
    plist_get_real_val(node, &value);
    return value;
  }
  if (hasType(node, PLIST_UINT)) {
    // This libplist keeps every integer in 64 unsigned bits; negative ones
    // arrive in two's complement, so read them back as signed.
    std::uint64_t bits = 0;
    plist_get_uint_val(node, &bits);
    return static_cast<double>(static_cast<std::int64_t>(bits));
  }
  return std::nullopt;
}

std::optional<Date> date(plist_t node) {
  if (!hasType(node, PLIST_DATE)) return std::nullopt;
  // Seconds since 2001-01-01 UTC, split into whole seconds (cut toward zero)
  // and the fraction's magnitude in microseconds.
  std::int32_t seconds = 0;
  std::int32_t micros = 0;
  plist_get_date_val(node, &seconds, &micros);
  const double fraction = static_cast<double>(micros) / 1e6;
  return dateFromReference(seconds < 0 ? seconds - fraction : seconds + fraction);
}

}  // namespace ombrelith::core::plist
