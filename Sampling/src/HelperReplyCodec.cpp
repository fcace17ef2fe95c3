// The sample reply's JSON written and read without building a JSON document:
// at 2,000 processes the generic path cost three times the helper's reading
// of the process table itself. The text is the same array of objects (keys in
// field order, `executablePath` left out when absent); the reader takes only
// that exact form and answers nothing for anything else, which the generic
// reader then decodes (or refuses) as before.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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

// Writes into room sized beforehand (see replyBytesAtMost): keys are copied
// with their lengths known at compile time and numbers written in place, so
// nothing is measured, grown or copied twice.
class ReplyWriter {
 public:
  explicit ReplyWriter(char* at) : at_(at) {}
  char* at() const { return at_; }

  template <std::size_t N>
  void literal(const char (&text)[N]) {
    std::memcpy(at_, text, N - 1);
    at_ += N - 1;
  }
  void put(char c) { *at_++ = c; }
  template <typename Number>
  void number(Number value) {
    at_ = std::to_chars(at_, at_ + replyNumberBytes, value).ptr;
  }

  // As the generic writer escapes: quote, backslash and control characters.
  void text(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    put('"');
    // Nearly every name and path needs no escape: the run up to the first
    // character that does is copied at once.
    auto plain = [](char c) { return c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20; };
    std::size_t run = 0;
    while (run < text.size() && plain(text[run])) ++run;
    std::memcpy(at_, text.data(), run);
    at_ += run;
    text.remove_prefix(run);
    for (char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      switch (c) {
        case '"':
          literal("\\\"");
          break;
        case '\\':
          literal("\\\\");
          break;
        case '\b':
          literal("\\b");
          break;
        case '\f':
          literal("\\f");
          break;
        case '\n':
          literal("\\n");
          break;
        case '\r':
          literal("\\r");
          break;
        case '\t':
          literal("\\t");
          break;
        default:
          if (byte < 0x20) {
            literal("\\u00");
            put(hex[byte >> 4]);
            put(hex[byte & 15]);
          } else {
            put(c);
          }
      }
    }
    put('"');
  }

  // The most one reading can take: its keys, thirteen numbers at their
  // longest, and its two texts with every byte escaped as \u00XX.
  static std::size_t replyBytesAtMost(const core::ProcessReading& r) {
    constexpr std::size_t keys = 256;
    const std::size_t texts = r.name.size() + (r.executablePath ? r.executablePath->size() : 0);
    return keys + 13 * replyNumberBytes + 4 + 6 * texts;
  }

 private:
  // Enough for any 64-bit integer and the shortest form of any double.
  static constexpr std::size_t replyNumberBytes = 32;
  char* at_;
};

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

  // A whole number in JSON's form (no leading zeros, no "-0"), in range for
  // Number. Its value is gathered while its digits are found.
  template <typename Number>
  std::optional<Number> whole() {
    const std::size_t start = at_;
    bool negative = false;
    if (at_ < text_.size() && text_[at_] == '-') {
      if constexpr (!std::numeric_limits<Number>::is_signed) return std::nullopt;
      negative = true;
      ++at_;
    }
    const std::size_t digits = at_;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      overflow |= __builtin_mul_overflow(magnitude, 10u, &magnitude);
      overflow |= __builtin_add_overflow(magnitude, static_cast<unsigned>(text_[at_] - '0'), &magnitude);
      ++at_;
    }
    if (at_ == digits || (text_[digits] == '0' && (at_ - digits > 1 || digits != start))) return std::nullopt;
    if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) return std::nullopt;
    if (overflow) return std::nullopt;
    using Unsigned = std::make_unsigned_t<Number>;
    const std::uint64_t largest = static_cast<std::uint64_t>(std::numeric_limits<Number>::max()) + (negative ? 1 : 0);
    if (magnitude > largest) return std::nullopt;
    return negative ? static_cast<Number>(static_cast<Unsigned>(0) - static_cast<Unsigned>(magnitude))
                    : static_cast<Number>(magnitude);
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
    bool scaled = false;
    if (take('e') || take('E')) {
      scaled = true;
      if (!take('+')) take('-');
      const std::size_t exponent = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == exponent) return std::nullopt;
    }
    if (!scaled)
      if (auto quick = decimal(text_.substr(start, at_ - start))) return quick;
    double value = 0;
    auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    if (error != std::errc() || end != text_.data() + at_) return std::nullopt;
    return value;
  }

  // A plain decimal ("-123.45") whose digits, read as one whole number, stay
  // below 2^53 and whose fraction has at most 22 digits: that number and the
  // power of ten are both exact doubles, so their quotient is the correctly
  // rounded value, the same double from_chars gives, at a fraction of its
  // cost. Nothing for any other form.
  static std::optional<double> decimal(std::string_view number) {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = !number.empty() && number.front() == '-';
    if (negative) number.remove_prefix(1);
    std::uint64_t digits = 0;
    std::size_t fraction = 0, count = 0;
    bool inFraction = false;
    for (char c : number) {
      if (c == '.') {
        inFraction = true;
        continue;
      }
      if (++count > 16) return std::nullopt;  // more could pass 2^64; 2^53 is checked below
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      fraction += inFraction;
    }
    if (digits >= (std::uint64_t{1} << 53) || fraction > 22) return std::nullopt;
    const double value = static_cast<double>(digits) / powers[fraction];
    return negative ? -value : value;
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

// A duration's two-integer attosecond array, from its high word on (the
// opening bracket already taken), rounded to the nearest nanosecond, halves
// away from zero, as the generic reader does.
std::optional<std::int64_t> readNanoseconds(ReplyReader& in) {
  auto high = in.whole<std::int64_t>();
  if (!high || !in.take(',')) return std::nullopt;
  auto low = in.whole<std::uint64_t>();
  if (!low || !in.take(']')) return std::nullopt;
  const __int128 atto = static_cast<__int128>(*high) * replyTwo64 + static_cast<__int128>(*low);
  __int128 nanos = atto / replyAttosPerNano;
  const __int128 rest = atto % replyAttosPerNano;
  if (rest >= replyAttosPerNano / 2)
    ++nanos;
  else if (rest <= -replyAttosPerNano / 2)
    --nanos;
  if (nanos > std::numeric_limits<std::int64_t>::max() || nanos < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return static_cast<std::int64_t>(nanos);
}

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
  auto nanos = readNanoseconds(in);
  if (!nanos || !in.take(R"(,"footprintBytes":)")) return std::nullopt;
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
  if (!wakeups) return std::nullopt;
  // An older helper's reading has no children's time.
  std::optional<std::int64_t> childNanos = 0;
  if (in.take(R"(,"childCPUTime":[)")) childNanos = readNanoseconds(in);
  if (!childNanos || !in.take('}')) return std::nullopt;

  r.pid = *pid;
  r.parentPID = *parent;
  r.uid = *uid;
  r.name = std::move(*name);
  r.startTime = core::dateFromReference(*start);
  r.cpuTime = core::Duration(*nanos);
  r.footprintBytes = *footprint;
  r.diskReadBytes = *readBytes;
  r.diskWriteBytes = *writeBytes;
  r.energyNJ = *energy;
  r.isComplete = complete;
  r.wakeups = *wakeups;
  r.childCPUTime = core::Duration(*childNanos);
  return r;
}

}  // namespace

std::optional<std::string> encodeSampleReplyDirectly(const std::vector<core::ProcessReading>& readings) {
  std::size_t room = 2;
  for (const auto& r : readings) room += ReplyWriter::replyBytesAtMost(r);
  bool written = true;
  std::string out;
  out.resize_and_overwrite(room, [&](char* begin, std::size_t) -> std::size_t {
    ReplyWriter out(begin);
    out.put('[');
    bool first = true;
    for (const auto& r : readings) {
      const double start = core::referenceSeconds(r.startTime);
      if (!std::isfinite(start) || !core::unicode::isValidUTF8(r.name) ||
          (r.executablePath && !core::unicode::isValidUTF8(*r.executablePath))) {
        written = false;
        return 0;
      }
      if (!first) out.put(',');
      first = false;
      out.literal(R"({"pid":)");
      out.number(r.pid);
      out.literal(R"(,"parentPID":)");
      out.number(r.parentPID);
      out.literal(R"(,"uid":)");
      out.number(r.uid);
      out.literal(R"(,"name":)");
      out.text(r.name);
      if (r.executablePath) {
        out.literal(R"(,"executablePath":)");
        out.text(*r.executablePath);
      }
      out.literal(R"(,"startTime":)");
      // Whole seconds as a whole number, as the generic writer does.
      if (std::trunc(start) == start && std::fabs(start) <= 9007199254740992.0)
        out.number(static_cast<std::int64_t>(start));
      else
        out.number(start);
      const __int128 atto = static_cast<__int128>(r.cpuTime.count()) * replyAttosPerNano;
      out.literal(R"(,"cpuTime":[)");
      out.number(static_cast<std::int64_t>(atto >> 64));
      out.put(',');
      out.number(static_cast<std::uint64_t>(atto & (replyTwo64 - 1)));
      out.literal(R"(],"footprintBytes":)");
      out.number(r.footprintBytes);
      out.literal(R"(,"diskReadBytes":)");
      out.number(r.diskReadBytes);
      out.literal(R"(,"diskWriteBytes":)");
      out.number(r.diskWriteBytes);
      out.literal(R"(,"energyNJ":)");
      out.number(r.energyNJ);
      if (r.isComplete)
        out.literal(R"(,"isComplete":true,"wakeups":)");
      else
        out.literal(R"(,"isComplete":false,"wakeups":)");
      out.number(r.wakeups);
      const __int128 childAtto = static_cast<__int128>(r.childCPUTime.count()) * replyAttosPerNano;
      out.literal(R"(,"childCPUTime":[)");
      out.number(static_cast<std::int64_t>(childAtto >> 64));
      out.put(',');
      out.number(static_cast<std::uint64_t>(childAtto & (replyTwo64 - 1)));
      out.put(']');
      out.put('}');
    }
    out.put(']');
    return static_cast<std::size_t>(out.at() - begin);
  });
  if (!written) return std::nullopt;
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
