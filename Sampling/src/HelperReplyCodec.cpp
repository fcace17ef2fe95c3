// The sample reply's JSON written and read without building a JSON document:
// at 2,000 processes the generic path cost three times the helper's reading
// of the process table itself. The text is the same array of objects (keys in
// field order, `executablePath` left out when absent); the reader takes only
// that exact form and answers nothing for anything else, which the generic
// reader then decodes (or refuses) as before.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/UnicodeText.h"
#include "Sampling/HelperContract.h"

namespace ombrelith::sampling {

namespace {

constexpr __int128 replyAttosPerNano = 1'000'000'000;
constexpr __int128 replyTwo64 = static_cast<__int128>(1) << 64;
// Dates the fast path takes, in seconds from the reference date: well inside
// what the generic reader accepts (years 1 to 9999), so both agree.
constexpr double replyEarliestDate = -6.0e10;
constexpr double replyLatestDate = 2.5e11;

template <typename Number>
void appendNumber(std::string& out, Number value) {
  char text[48];
  auto [end, error] = std::to_chars(text, text + sizeof(text), value);
  out.append(text, end);
}

// As the generic writer escapes: quote, backslash and control characters.
void appendText(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // Nearly every name and path needs no escape: the run up to the first
  // character that does is appended at once.
  auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
  std::size_t run = 0;
  while (run < text.size() && plain(text[run])) ++run;
  out.append(text.data(), run);
  text.remove_prefix(run);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(hex[byte >> 4]);
          out.push_back(hex[byte & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

class ReplyReader {
 public:
  explicit ReplyReader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ == text_.size(); }
  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool take(std::string_view literal) {
    if (text_.substr(at_).starts_with(literal)) {
      at_ += literal.size();
      return true;
    }
    return false;
  }
  bool peek(std::string_view literal) const { return text_.substr(at_).starts_with(literal); }

  // A whole number in JSON's form (no leading zeros, no "-0").
  template <typename Number>
  std::optional<Number> whole() {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') {
      if constexpr (!std::numeric_limits<Number>::is_signed) return std::nullopt;
      ++at_;
    }
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == digits || (text_[digits] == '0' && (at_ - digits > 1 || digits != start))) return std::nullopt;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return std::nullopt;
    Number value{};
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (error != std::errc() || end != text_.data() + at_) return std::nullopt;
    return value;
  }

  // Any JSON number, as a double.
  std::optional<double> number() {
    const std::size_t start = at_;
    take('-');
    const std::size_t digits = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) return std::nullopt;
    if (take('.')) {
      const std::size_t fraction = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == fraction) return std::nullopt;
    }
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      const std::size_t exponent = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == exponent) return std::nullopt;
    }
    double value = 0;
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (error != std::errc() || end != text_.data() + at_) return std::nullopt;
    return value;
  }

  // A text with JSON's escapes; a surrogate escape, a raw control character
  // or bytes that are not UTF-8 are left to the generic reader.
  std::optional<std::string> text() {
    if (!take('"')) return std::nullopt;
    std::string out;
    // The run before the first quote, escape or control character at once.
    std::size_t run = at_;
    while (run < text_.size() && text_[run] != '"' && text_[run] != '\\' &&
           static_cast<unsigned char>(text_[run]) >= 0x20)
      ++run;
    out.assign(text_.data() + at_, run - at_);
    at_ = run;
    for (;;) {
      if (at_ >= text_.size()) return std::nullopt;
      const char c = text_[at_++];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      switch (text_[at_++]) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          if (at_ + 4 > text_.size()) return std::nullopt;
          unsigned code = 0;
          auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
          if (error != std::errc() || end != text_.data() + at_ + 4) return std::nullopt;
          at_ += 4;
          if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
          if (code < 0x80) {
            out.push_back(static_cast<char>(code));
          } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          } else {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
          }
          break;
        }
        default:
          return std::nullopt;
      }
    }
    if (!core::unicode::isValidUTF8(out)) return std::nullopt;
    return out;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<core::ProcessReading> readReading(ReplyReader& in) {
  core::ProcessReading r;
  if (!in.take(R"({"pid":)")) return std::nullopt;
  auto pid = in.whole<std::int32_t>();
  if (!pid || !in.take(R"(,"parentPID":)")) return std::nullopt;
  auto parent = in.whole<std::int32_t>();
  if (!parent || !in.take(R"(,"uid":)")) return std::nullopt;
  auto uid = in.whole<std::uint32_t>();
  if (!uid || !in.take(R"(,"name":)")) return std::nullopt;
  auto name = in.text();
  if (!name) return std::nullopt;
  if (in.take(R"(,"executablePath":)")) {
    auto path = in.text();
    if (!path) return std::nullopt;
    r.executablePath = std::move(*path);
  }
  if (!in.take(R"(,"startTime":)")) return std::nullopt;
  auto start = in.number();
  if (!start || !(*start >= replyEarliestDate && *start <= replyLatestDate)) return std::nullopt;
  if (!in.take(R"(,"cpuTime":[)")) return std::nullopt;
  auto high = in.whole<std::int64_t>();
  if (!high || !in.take(',')) return std::nullopt;
  auto low = in.whole<std::uint64_t>();
  if (!low || !in.take(R"(],"footprintBytes":)")) return std::nullopt;
  // Rounded to the nearest nanosecond, halves away from zero, as the
  // generic reader does.
  const __int128 atto = static_cast<__int128>(*high) * replyTwo64 + static_cast<__int128>(*low);
  __int128 nanos = atto / replyAttosPerNano;
  const __int128 rest = atto % replyAttosPerNano;
  if (rest >= replyAttosPerNano / 2)
    ++nanos;
  else if (rest <= -replyAttosPerNano / 2)
    --nanos;
  if (nanos > std::numeric_limits<std::int64_t>::max() || nanos < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  auto footprint = in.whole<std::uint64_t>();
  if (!footprint || !in.take(R"(,"diskReadBytes":)")) return std::nullopt;
  auto readBytes = in.whole<std::uint64_t>();
  if (!readBytes || !in.take(R"(,"diskWriteBytes":)")) return std::nullopt;
  auto writeBytes = in.whole<std::uint64_t>();
  if (!writeBytes || !in.take(R"(,"energyNJ":)")) return std::nullopt;
  auto energy = in.whole<std::uint64_t>();
  if (!energy || !in.take(R"(,"isComplete":)")) return std::nullopt;
  bool complete = false;
  if (in.take("true"))
    complete = true;
  else if (!in.take("false"))
    return std::nullopt;
  if (!in.take(R"(,"wakeups":)")) return std::nullopt;
  auto wakeups = in.whole<std::uint64_t>();
  if (!wakeups || !in.take('}')) return std::nullopt;

  r.pid = *pid;
  r.parentPID = *parent;
  r.uid = *uid;
  r.name = std::move(*name);
  r.startTime = core::dateFromReference(*start);
  r.cpuTime = core::Duration(static_cast<std::int64_t>(nanos));
  r.footprintBytes = *footprint;
  r.diskReadBytes = *readBytes;
  r.diskWriteBytes = *writeBytes;
  r.energyNJ = *energy;
  r.isComplete = complete;
  r.wakeups = *wakeups;
  return r;
}

}  // namespace

std::optional<std::string> encodeSampleReplyDirectly(const std::vector<core::ProcessReading>& readings) {
  std::string out;
  out.reserve(readings.size() * 256 + 2);
  out.push_back('[');
  for (const auto& r : readings) {
    const double start = core::referenceSeconds(r.startTime);
    if (!std::isfinite(start) || !core::unicode::isValidUTF8(r.name) ||
        (r.executablePath && !core::unicode::isValidUTF8(*r.executablePath)))
      return std::nullopt;
    if (out.size() > 1) out.push_back(',');
    out += R"({"pid":)";
    appendNumber(out, r.pid);
    out += R"(,"parentPID":)";
    appendNumber(out, r.parentPID);
    out += R"(,"uid":)";
    appendNumber(out, r.uid);
    out += R"(,"name":)";
    appendText(out, r.name);
    if (r.executablePath) {
      out += R"(,"executablePath":)";
      appendText(out, *r.executablePath);
    }
    out += R"(,"startTime":)";
    // Whole seconds as a whole number, as the generic writer does.
    if (std::trunc(start) == start && std::fabs(start) <= 9007199254740992.0)
      appendNumber(out, static_cast<std::int64_t>(start));
    else
      appendNumber(out, start);
    const __int128 atto = static_cast<__int128>(r.cpuTime.count()) * replyAttosPerNano;
    out += R"(,"cpuTime":[)";
    appendNumber(out, static_cast<std::int64_t>(atto >> 64));
    out.push_back(',');
    appendNumber(out, static_cast<std::uint64_t>(atto & (replyTwo64 - 1)));
    out += R"(],"footprintBytes":)";
    appendNumber(out, r.footprintBytes);
    out += R"(,"diskReadBytes":)";
    appendNumber(out, r.diskReadBytes);
    out += R"(,"diskWriteBytes":)";
    appendNumber(out, r.diskWriteBytes);
    out += R"(,"energyNJ":)";
    appendNumber(out, r.energyNJ);
    out += r.isComplete ? R"(,"isComplete":true,"wakeups":)" : R"(,"isComplete":false,"wakeups":)";
    appendNumber(out, r.wakeups);
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

std::optional<std::vector<core::ProcessReading>> decodeSampleReplyDirectly(std::string_view line) {
  ReplyReader in(line);
  if (!in.take('[')) return std::nullopt;
  std::vector<core::ProcessReading> readings;
  if (in.take(']')) return in.atEnd() ? std::optional(std::move(readings)) : std::nullopt;
  readings.reserve(line.size() / 200);
  do {
    auto reading = readReading(in);
    if (!reading) return std::nullopt;
    readings.push_back(std::move(*reading));
  } while (in.take(','));
  if (!in.take(']') || !in.atEnd()) return std::nullopt;
  return readings;
}

}  // namespace ombrelith::sampling
