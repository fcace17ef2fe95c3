#include "Readouts/ControlLink.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/PercentEscapes.h"
#include "Core/Foundation/UUID.h"

namespace ombrelith::readouts {

OMBRELITH_JSON_FIELDS(ControlState);

namespace {

// The controls file holds two short members; anything larger is not ours.
constexpr std::size_t controlsFileLimit = 64u << 10;

constexpr std::string_view stayAwakePath = "/stay-awake";
constexpr std::string_view cleanKeyboardPath = "/clean-keyboard";
constexpr std::string_view yourDayPath = "/your-day";

bool isUnreservedURLByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Every byte but the unreserved ones as %XX, so any token survives the trip.
std::string percentEncodedQueryValue(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreservedURLByte(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

// The characters a URL may hold as it stands (RFC 3986): links with spaces,
// control characters, raw non-ASCII bytes or the excluded delimiters are not
// links the widget program builds, and are refused whole.
bool isURLByte(unsigned char c) {
  if (isUnreservedURLByte(c)) return true;
  static constexpr std::string_view allowed = ":/?#[]@!$&'()*+,;=%";
  return allowed.find(static_cast<char>(c)) != std::string_view::npos;
}

struct ControlURLQueryItem {
  std::string name;
  std::optional<std::string> value;  // absent for an item without "="
};

struct ControlURLParts {
  std::string scheme;
  std::optional<std::string> host;
  std::string path;  // percent-decoded
  std::optional<std::vector<ControlURLQueryItem>> query;
};

bool isSchemeByte(unsigned char c, bool first) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

std::optional<ControlURLParts> parseControlURL(std::string_view text) {
  for (unsigned char c : text)
    if (!isURLByte(c)) return std::nullopt;
  ControlURLParts parts;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!isSchemeByte(static_cast<unsigned char>(text[i]), i == 0)) return std::nullopt;
  parts.scheme = std::string(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);
  // The fragment plays no part.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  std::string_view queryText;
  bool hasQuery = false;
  if (const auto question = rest.find('?'); question != std::string_view::npos) {
    queryText = rest.substr(question + 1);
    rest = rest.substr(0, question);
    hasQuery = true;
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (const auto portColon = authority.rfind(':');
        portColon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
      for (char c : authority.substr(portColon + 1))
        if (c < '0' || c > '9') return std::nullopt;
      authority = authority.substr(0, portColon);
    }
    if (!authority.empty()) parts.host = std::string(authority);
  }
  auto path = core::percentDecoded(rest);
  if (!path) return std::nullopt;
  parts.path = *std::move(path);
  if (hasQuery) {
    std::vector<ControlURLQueryItem> items;
    std::size_t start = 0;
    while (start <= queryText.size() && !queryText.empty()) {
      const auto end = std::min(queryText.find('&', start), queryText.size());
      const std::string_view item = queryText.substr(start, end - start);
      ControlURLQueryItem parsed;
      const auto equals = item.find('=');
      auto name = core::percentDecoded(item.substr(0, equals));
      if (!name) return std::nullopt;
      parsed.name = *std::move(name);
      if (equals != std::string_view::npos) {
        auto value = core::percentDecoded(item.substr(equals + 1));
        if (!value) return std::nullopt;
        parsed.value = *std::move(value);
      }
      items.push_back(std::move(parsed));
      start = end + 1;
    }
    parts.query = std::move(items);
  }
  return parts;
}

// Compares every byte of the expected token whatever the offered one holds,
// so the time taken says nothing about how much of a guess was right.
bool tokensMatch(std::string_view offered, std::string_view expected) {
  unsigned difference = offered.size() == expected.size() ? 0u : 1u;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char o = i < offered.size() ? static_cast<unsigned char>(offered[i]) : 0u;
    difference |= o ^ static_cast<unsigned char>(expected[i]);
  }
  return difference == 0;
}

const ControlURLQueryItem* firstQueryItem(const std::vector<ControlURLQueryItem>& items, std::string_view name) {
  for (const auto& item : items)
    if (item.name == name) return &item;
  return nullptr;
}

}  // namespace

std::filesystem::path ControlState::fileURL(const std::filesystem::path& widgetFile) {
  return widgetFile.parent_path() / std::string(fileName);
}

std::optional<ControlState> ControlState::read(const std::filesystem::path& file) {
  auto bytes = core::readFile(file, controlsFileLimit);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

std::optional<ControlState> ControlState::decode(std::string_view bytes) {
  auto state = core::json::decodeText<ControlState>(bytes);
  if (!state) return std::nullopt;
  return *std::move(state);
}

std::string ControlState::encoded() const { return core::json::encodeText(*this); }

std::expected<void, std::error_code> ControlState::write(const std::filesystem::path& file) const {
  if (auto ec = core::createPrivateDirectories(file.parent_path())) return std::unexpected(ec);
  return core::writeFileAtomically(file, encoded());
}

namespace ControlLink {

std::optional<std::string> url(const Action& action, std::string_view token) {
  std::string out = std::string(scheme) + "://" + std::string(host);
  const std::string tokenItem = "token=" + percentEncodedQueryValue(token);
  if (const auto* stay = std::get_if<StayAwake>(&action)) {
    out += std::string(stayAwakePath) + "?on=" + (stay->on ? "1" : "0") + "&" + tokenItem;
  } else if (std::holds_alternative<CleanKeyboard>(action)) {
    out += std::string(cleanKeyboardPath) + "?" + tokenItem;
  } else {
    out += std::string(yourDayPath) + "?" + tokenItem;
  }
  return out;
}

std::optional<Action> action(std::string_view url, const std::optional<std::string>& token) {
  const auto parts = parseControlURL(url);
  if (!parts || parts->scheme != scheme) return std::nullopt;
  if (!parts->host || *parts->host != host) return std::nullopt;
  if (!parts->query) return std::nullopt;
  if (!token || token->empty()) return std::nullopt;
  const auto* offered = firstQueryItem(*parts->query, "token");
  if (!offered || !offered->value || !tokensMatch(*offered->value, *token)) return std::nullopt;
  if (parts->path == cleanKeyboardPath) return CleanKeyboard{};
  if (parts->path == yourDayPath) return YourDay{};
  if (parts->path == stayAwakePath) {
    const auto* on = firstQueryItem(*parts->query, "on");
    return StayAwake{on && on->value == "1"};
  }
  return std::nullopt;
}

}  // namespace ControlLink

ControlPublisher::ControlPublisher(std::filesystem::path file, std::function<void()> reload)
    : file_(std::move(file)), reload_(std::move(reload)) {
  // The token survives restarts with the file. A file whose token is empty
  // would leave every link refused, so it counts as no file.
  if (auto existing = ControlState::read(file_); existing && !existing->token.empty()) {
    token_ = existing->token;
  } else if (auto fresh = core::UUID::secret()) {
    token_ = fresh->text();
  } else {
    // No token then: every link is refused and no file tells the widget
    // program otherwise.
    core::logger("readouts", "widget-feed")
        ->error("No control token: the kernel gave no random bytes ({}); the controls stay off",
                fresh.error().message());
  }
}

bool ControlPublisher::publish(bool stayAwake) {
  if (token_.empty()) return false;
  const ControlState state{token_, stayAwake};
  // The file may have been deleted or replaced from outside since the last
  // write; the widget program would then find no controls, so what the file
  // holds is checked, not just what was last written.
  if (lastWritten_ == state && ControlState::read(file_) == state) return true;
  if (auto written = state.write(file_); !written) {
    if (!std::exchange(writeFailureLogged_, true))
      core::logger("readouts", "widget-feed")->error("Controls file write failed: {}", written.error().message());
    return false;
  }
  lastWritten_ = state;
  writeFailureLogged_ = false;
  if (reload_) reload_();
  return true;
}

}  // namespace ombrelith::readouts
