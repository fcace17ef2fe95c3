#include "Sampling/HelperContract.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::sampling {

namespace json = core::json;

namespace {

// The helper's error object, when the value is one.
const json::Value* errorMessage(const json::Value& value) {
  if (!value.is_object()) return nullptr;
  auto it = value.find("error");
  if (it == value.end() || !it->is_string()) return nullptr;
  return &*it;
}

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
  constexpr std::size_t length = 10;
  const auto size = static_cast<std::int32_t>(text.size());
  if (text.size() > length * U8_MAX_LENGTH) return false;
  std::size_t count = 0;
  for (std::int32_t i = 0; i < size;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, size, c);
    if (c < 0) return false;
    if ((U_MASK(u_charType(c)) & (U_GC_L_MASK | U_GC_N_MASK)) == 0) return false;
    ++count;
  }
  return count == length;
}

}  // namespace

std::optional<std::string> HelperIdentity::requirement(std::string_view identifier,
                                                       std::optional<std::string_view> teamID) {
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
    case Kind::helperFailed: return "the helper failed: " + detail;
    case Kind::unreadable: return detail;
  }
  return detail;
}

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
  if (auto request = core::fromString<HelperRequest>(name)) return *request;
  return std::unexpected("unknown request \"" + name + "\"");
}

std::string encodeSampleReply(const std::vector<core::ProcessReading>& readings) { return json::encodeText(readings); }

std::string encodeVersionReply(std::string_view version) { return json::dump(json::Value(std::string(version))); }

std::string encodeErrorReply(std::string_view message) {
  json::Value object = json::Value::object();
  object["error"] = std::string(message);
  return json::dump(object);
}

std::expected<std::vector<core::ProcessReading>, HelperReplyError> decodeSampleReply(std::string_view line) {
  return decodeReply<std::vector<core::ProcessReading>>(line, "an array of process readings");
}

std::expected<std::string, HelperReplyError> decodeVersionReply(std::string_view line) {
  return decodeReply<std::string>(line, "a version text");
}

}  // namespace ombrelith::sampling
