/*
 * Turns requests and replies between the app and the helper into single lines of JSON and back,
 * and also reads sample replies in the compact form. Encoders build a JSON value and dump it.
 * Decoders parse the line, look for the helper's own error object, and only then check the shape
 * the caller expects, so a failure arrives as either helperFailed or unreadable. Sample replies go
 * through faster direct readers and writers first and fall back to the generic JSON coding.
 * Nothing is kept between calls, so they may come in any order.
 */
#include "Sampling/HelperContract.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::sampling {

namespace json = core::json;

namespace {

// The helper's error object, when the value is one.
const json::Value* errorMessage(const json::Value& value) {
  // The pointer returned refers into `value`, so callers copy the text out while the parsed value
  // is alive. An object whose "error" is not a string counts as no error and goes on to the
  // caller's own shape check.
  if (!value.is_object()) return nullptr;
  auto it = value.find("error");
  if (it == value.end() || !it->is_string()) return nullptr;
  return &*it;
}

// The error object is looked for before decoding as T, since it would otherwise come back as a
// plain mismatch and the caller could not tell a helper that reported a failure from one that sent
// garbage. `expected` only words the message.
template <class T>
std::expected<T, HelperReplyError> decodeReply(std::string_view line, const char* expected) {
  auto parsed = json::parse(line);
  if (!parsed) return std::unexpected(HelperReplyError{HelperReplyError::Kind::unreadable, parsed.error().describe()});
  if (const auto* message = errorMessage(*parsed))
    return std::unexpected(HelperReplyError{HelperReplyError::Kind::helperFailed, message->get<std::string>()});
  auto decoded = json::decode<T>(*parsed);
  if (!decoded)
    return std::unexpected(HelperReplyError{HelperReplyError::Kind::unreadable,
                                            std::string("expected ") + expected + ": " + decoded.error().describe()});
  return std::move(*decoded);
}

// Ten characters, each a Unicode letter or number (general categories L and
// N); text that is not valid UTF-8 has no characters to count.
bool isTeamID(std::string_view text) {
  // Ten characters of at most 4 bytes each make 40 bytes, so longer text is refused before the
  // walk, and within the loop `size` is sure to fit its 32 bits.
  constexpr std::size_t length = 10;
  const auto size = static_cast<std::int32_t>(text.size());
  if (text.size() > length * U8_MAX_LENGTH) return false;
  std::size_t count = 0;
  for (std::int32_t i = 0; i < size;) {
    UChar32 c = 0;
    // Moves `i` past one whole UTF-8 sequence, so the count is of code points rather than bytes;
    // an ill-formed sequence leaves `c` negative.
    U8_NEXT(text.data(), i, size, c);
    if (c < 0) return false;
    if ((U_MASK(u_charType(c)) & (U_GC_L_MASK | U_GC_N_MASK)) == 0) return false;
    ++count;
  }
  return count == length;
}

// The pids of a footprints request object.
std::expected<std::vector<std::int32_t>, std::string> footprintPIDs(const json::Value& object) {
  // Expects `object` to be a JSON object, which decodeRequest has checked by the time it calls. An
  // empty array is accepted and gives an empty list.
  auto it = object.find("pids");
  if (it == object.end() || !it->is_array()) return std::unexpected(std::string("no pids"));
  if (it->size() > HelperIdentity::maxFootprintPIDs)
    return std::unexpected("more than " + std::to_string(HelperIdentity::maxFootprintPIDs) + " pids");
  std::vector<std::int32_t> pids;
  pids.reserve(it->size());
  for (const auto& pid : *it) {
    // A negative or fractional number is not held as unsigned and fails the first test; the range
    // test then refuses 0 and anything over 2147483647, so the narrowing cast below cannot change
    // a value.
    if (!pid.is_number_unsigned() || pid.get<std::uint64_t>() < 1 ||
        pid.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return std::unexpected(std::string("a pid is not a whole number from 1 to 2147483647"));
    pids.push_back(static_cast<std::int32_t>(pid.get<std::uint64_t>()));
  }
  return pids;
}

// Shortens the commonest error; helperFailed is built by hand where the helper's own message is
// passed on.
HelperReplyError unreadableReply(std::string why) {
  return HelperReplyError{HelperReplyError::Kind::unreadable, std::move(why)};
}

// A reply that must be an array: the array, or why not (the helper's own
// error among them).
std::expected<json::Value, HelperReplyError> arrayReply(std::string_view line, const char* expected) {
  // Differs from decodeReply in stopping at the array: the caller walks the elements itself and
  // can name the one rule an element broke.
  auto parsed = json::parse(line);
  if (!parsed) return std::unexpected(unreadableReply(parsed.error().describe()));
  if (const auto* message = errorMessage(*parsed))
    return std::unexpected(HelperReplyError{HelperReplyError::Kind::helperFailed, message->get<std::string>()});
  if (!parsed->is_array()) return std::unexpected(unreadableReply(expected));
  return std::move(*parsed);
}

}  // namespace

std::string_view HelperIdentity::installedApp() { return OMBRELITH_INSTALLED_APP; }
std::string_view HelperIdentity::installedHelper() { return OMBRELITH_INSTALLED_HELPER; }

std::optional<std::string> HelperIdentity::requirement(std::string_view identifier,
                                                       std::optional<std::string_view> teamID) {
  // Without a well-formed team ID there is no requirement at all, rather than a looser one. Since
  // isTeamID admits only letters and numbers, the ID cannot contain the quote that would end its
  // place in the line.
  if (!teamID || !isTeamID(*teamID)) return std::nullopt;
  std::string line = "identifier \"";
  line += identifier;
  line += "\" and anchor apple generic and certificate leaf[subject.OU] = \"";
  line += *teamID;
  line += '"';
  return line;
}

std::string HelperReplyError::describe() const {
  switch (kind) {
    case Kind::helperFailed:
      return "the helper failed: " + detail;
    case Kind::unreadable:
      return detail;
  }
  // Reached only if `kind` holds a value outside its enumerators; both named kinds return above.
  return detail;
}

// The line comes back without its ending newline, which the sender appends.
std::string encodeRequest(HelperRequest request) {
  json::Value object = json::Value::object();
  object["request"] = std::string(core::toString(request));
  return json::dump(object);
}

std::expected<HelperRequest, std::string> decodeRequest(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed) return std::unexpected("not JSON: " + parsed.error().describe());
  if (!parsed->is_object()) return std::unexpected(std::string("not a request object"));
  auto it = parsed->find("request");
  if (it == parsed->end() || !it->is_string()) return std::unexpected(std::string("no request name"));
  const auto& name = it->get_ref<const std::string&>();
  auto request = core::fromString<HelperRequest>(name);
  if (!request) return std::unexpected("unknown request \"" + name + "\"");
  // The pids are checked here although only the name is returned, so a footprints request that
  // passes has a usable list. The list itself is dropped and read again by decodeFootprintRequest.
  if (*request == HelperRequest::footprints)
    if (auto pids = footprintPIDs(*parsed); !pids) return std::unexpected(pids.error());
  return *request;
}

std::string encodeFootprintRequest(std::span<const std::int32_t> pids) {
  json::Value object = json::Value::object();
  object["request"] = std::string(core::toString(HelperRequest::footprints));
  json::Value list = json::Value::array();
  for (std::int32_t pid : pids) list.push_back(pid);
  object["pids"] = std::move(list);
  return json::dump(object);
}

std::expected<std::vector<std::int32_t>, std::string> decodeFootprintRequest(std::string_view line) {
  auto request = decodeRequest(line);
  if (!request) return std::unexpected(request.error());
  if (*request != HelperRequest::footprints) return std::unexpected(std::string("not a footprints request"));
  // Dereferenced without a check because decodeRequest has just parsed this same line and found an
  // object in it.
  return footprintPIDs(*json::parse(line));
}

std::string encodeFootprintReply(const std::vector<std::optional<std::uint64_t>>& footprints) {
  json::Value array = json::Value::array();
  // A missing footprint is written as null and not skipped: replies carry no pids, so the position
  // is all that ties a value to its process. For three pids with the second unread, the reply
  // looks like [4096,null,8192].
  for (const auto& bytes : footprints) array.push_back(bytes ? json::Value(*bytes) : json::Value(nullptr));
  return json::dump(array);
}

std::expected<std::vector<std::optional<std::uint64_t>>, HelperReplyError> decodeFootprintReply(std::string_view line,
                                                                                                std::size_t asked) {
  auto unreadable = [](std::string why) { return std::unexpected(unreadableReply(std::move(why))); };
  auto parsed = arrayReply(line, "expected an array of footprints");
  if (!parsed) return std::unexpected(parsed.error());
  // Values are matched to pids by position alone, so 3 values for 4 pids cannot be assigned and
  // the whole reply is refused.
  if (parsed->size() != asked) return unreadable(fmt::format("{} footprints for {} pids", parsed->size(), asked));
  std::vector<std::optional<std::uint64_t>> footprints;
  footprints.reserve(asked);
  for (const auto& bytes : *parsed) {
    // Null becomes an empty optional, which stays distinct from a footprint of 0 bytes.
    if (bytes.is_null())
      footprints.emplace_back();
    else if (bytes.is_number_unsigned())
      footprints.emplace_back(bytes.get<std::uint64_t>());
    else
      return unreadable("a footprint is neither a whole number of bytes nor null");
  }
  return footprints;
}

std::string encodeSampleReply(const std::vector<core::ProcessReading>& readings) {
  // The direct writer may decline a set of readings by returning nothing; the generic encoder then
  // writes them all.
  if (auto direct = encodeSampleReplyDirectly(readings)) return *std::move(direct);
  return json::encodeText(readings);
}

std::string encodeVersionReply(std::string_view version) { return json::dump(json::Value(std::string(version))); }

std::string encodeErrorReply(std::string_view message) {
  json::Value object = json::Value::object();
  object["error"] = std::string(message);
  return json::dump(object);
}

std::expected<std::vector<core::ProcessReading>, HelperReplyError> decodeSampleReply(std::string_view line) {
  // The marker settles the form: a compact line that fails to decode is reported at once and never
  // tried as JSON.
  if (isCompactSampleReply(line)) {
    if (auto compact = decodeCompactSampleReply(line)) return *std::move(compact);
    return std::unexpected(HelperReplyError{HelperReplyError::Kind::unreadable, "a malformed compact sample reply"});
  }
  // An empty result from the direct reader is no verdict on the line. The generic reader goes over
  // it again and decides between readings, the helper's error and an unreadable reply.
  if (auto direct = decodeSampleReplyDirectly(line)) return *std::move(direct);
  return decodeSampleReplyGenerically(line);
}

std::expected<void, HelperReplyError> decodeSampleReplyInto(std::string_view line,
                                                            std::vector<core::ProcessReading>& readings) {
  // The compact form is decoded over the caller's readings so their storage is reused. After an
  // error they must not be used: a reply cut off in its third reading has already overwritten the
  // first two. A JSON reply replaces them only once it has decoded.
  if (isCompactSampleReply(line)) {
    if (decodeCompactSampleReplyInto(line, readings)) return {};
    return std::unexpected(HelperReplyError{HelperReplyError::Kind::unreadable, "a malformed compact sample reply"});
  }
  auto decoded = decodeSampleReply(line);
  if (!decoded) return std::unexpected(decoded.error());
  readings = std::move(*decoded);
  return {};
}

std::expected<std::vector<core::ProcessReading>, HelperReplyError> decodeSampleReplyGenerically(std::string_view line) {
  return decodeReply<std::vector<core::ProcessReading>>(line, "an array of process readings");
}

std::expected<std::string, HelperReplyError> decodeVersionReply(std::string_view line) {
  return decodeReply<std::string>(line, "a version text");
}

std::string encodeSmartReply(const std::vector<HelperDriveLog>& logs) {
  static constexpr char digits[] = "0123456789abcdef";
  json::Value array = json::Value::array();
  for (const auto& log : logs) {
    std::string hex;
    hex.reserve(log.log.size() * 2);
    // Two digits per byte, high half first: 0x3f gives '3' and then 'f', the order
    // decodeSmartReply reads them in.
    for (auto byte : log.log) {
      hex.push_back(digits[byte >> 4]);
      hex.push_back(digits[byte & 0xf]);
    }
    json::Value object = json::Value::object();
    object["controller"] = log.controller;
    object["log"] = std::move(hex);
    array.push_back(std::move(object));
  }
  return json::dump(array);
}

std::expected<std::vector<HelperDriveLog>, HelperReplyError> decodeSmartReply(std::string_view line) {
  // One bad item refuses the whole reply, so a caller never gets a partial list that looks
  // complete.
  auto unreadable = [](std::string why) { return std::unexpected(unreadableReply(std::move(why))); };
  auto parsed = arrayReply(line, "expected an array of drive logs");
  if (!parsed) return std::unexpected(parsed.error());
  std::vector<HelperDriveLog> logs;
  for (const auto& item : *parsed) {
    if (!item.is_object()) return unreadable("a drive log is not an object");
    const auto controller = item.find("controller");
    const auto hex = item.find("log");
    if (controller == item.end() || !controller->is_string() || hex == item.end() || !hex->is_string())
      return unreadable("a drive log lacks its controller or log");
    // At least one digit must follow the prefix and nothing else may: "nvme0" passes, while
    // "nvme", "nvme0n1" and "nvme0/x" are refused.
    const auto& name = controller->get_ref<const std::string&>();
    // The name becomes part of a device path on the app's side.
    if (name.size() <= 4 || name.size() > 16 || !name.starts_with("nvme") ||
        name.find_first_not_of("0123456789", 4) != std::string::npos)
      return unreadable("not an NVMe controller name");
    const auto& digits = hex->get_ref<const std::string&>();
    // Two digits to a byte, so 512 bytes need 1024 digits. The length is settled before the loop,
    // which indexes the text in pairs without looking for its end.
    if (digits.size() != platform::nvmeHealthLogBytes * 2) return unreadable("a log is not 512 bytes");
    HelperDriveLog log{name, {}};
    for (std::size_t i = 0; i < log.log.size(); ++i) {
      // Gives 0 to 15, or -1 for any other character. Capitals are read too, though
      // encodeSmartReply writes small letters.
      auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
      };
      const int high = value(digits[2 * i]), low = value(digits[2 * i + 1]);
      if (high < 0 || low < 0) return unreadable("a log holds a character that is no hex digit");
      // For "3f", high is 3 and low is 15, giving 3 * 16 + 15 = 63; two valid digits reach 255 at
      // most, so the cast loses nothing.
      log.log[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    logs.push_back(std::move(log));
  }
  return logs;
}

}  // namespace ombrelith::sampling
