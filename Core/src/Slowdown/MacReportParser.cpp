/*
 * Reads the system's diagnostic files into reports. The entry point picks a route by file
 * extension: a .diag file is read as lines of name and value, an .ips or .panic file as a JSON
 * header line followed by a body, and the header's bug type then leads to memory kills or a panic.
 * The small helpers return nothing when a text does not fit, and a report without a readable date
 * is dropped rather than given a made-up one. The input is cut to a fixed size before it is
 * parsed, which bounds the work for a large file.
 */
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/UnicodeText.h"
#include "Core/Slowdown/MacReport.h"

namespace ombrelith::core {

namespace {

std::string_view trimReport(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return s.substr(first, last - first + 1);
}

// Empty pieces are dropped, so a run of separators counts as one: two spaces before a unit do not
// shift it. The pieces are views into `s` and must not outlive its text.
std::vector<std::string_view> splitReport(std::string_view s, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= s.size()) {
    const auto end = std::min(s.find(separator, start), s.size());
    if (end > start) pieces.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A plain decimal number filling the whole text; "inf", "nan", hexadecimal
// and numbers too large to be finite do not read.
std::optional<double> reportNumber(std::string_view s) {
  if (s.empty() || s.find_first_of("xXpP") != std::string_view::npos) return std::nullopt;
  const char* begin = s.data();
  // std::from_chars does not accept a leading plus.
  if (*begin == '+') ++begin;
  double value = 0;
  const auto [end, error] = std::from_chars(begin, s.data() + s.size(), value, std::chars_format::general);
  if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// "2147.50 MB" gives 2147.5 × 1,000,000 = 2,147,500,000. A second word that is no known unit, such
// as "bytes", leaves the number as it is; with no second word there is no amount.
std::optional<double> byteAmount(std::string_view value) {
  const auto pieces = splitReport(value, ' ');
  if (pieces.size() < 2) return std::nullopt;
  const auto number = reportNumber(pieces[0]);
  if (!number) return std::nullopt;
  const std::string_view unit = pieces[1];
  const double scale = unit == "KB" ? 1e3 : unit == "MB" ? 1e6 : unit == "GB" ? 1e9 : unit == "TB" ? 1e12 : 1;
  return *number * scale;
}

// Takes the first two numbers before any parenthesis: "90 seconds over 97 seconds (93% average)"
// gives 90 and 97. A minus sign is not part of a number here, so neither is negative.
std::optional<std::pair<double, double>> numberPair(std::string_view value) {
  const auto pieces = splitReport(value, '(');
  const std::string_view head = pieces.empty() ? value : pieces[0];
  std::vector<double> numbers;
  std::size_t i = 0;
  while (i < head.size() && numbers.size() < 2) {
    const auto isPart = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
    if (!isPart(head[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < head.size() && isPart(head[j])) ++j;
    // A run that is no number, such as a lone full stop, is skipped and the search goes on behind
    // it.
    if (auto n = reportNumber(head.substr(i, j - i))) numbers.push_back(*n);
    i = j;
  }
  if (numbers.size() < 2) return std::nullopt;
  return std::make_pair(numbers[0], numbers[1]);
}

std::optional<std::string> quotedText(std::string_view value) {
  const auto pieces = splitReport(value, '"');
  // A text that opens with a quote has its empty first piece dropped, so "org.example.app"<412>
  // makes two pieces and the first is the quoted one. With words before and after the quotes there
  // are three, and it is the second.
  if (pieces.size() < 2) return std::nullopt;
  return std::string(pieces.size() == 2 ? pieces[0] : pieces[1]);
}

// A missing field and one that is not a string look the same to the caller.
std::optional<std::string> textField(const json::Value& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<json::Value> jsonObject(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return std::move(*parsed);
}

// Exact names only; the word search in `file` is looser and merely decides whether the body gets
// parsed.
bool isMemoryReason(std::string_view reason) {
  return reason == "vm-pageshortage" || reason == "vnode-limit" || reason == "fc-thrashing" ||
         reason == "vm-compressor-thrashing" || reason == "vm-compressor-space-shortage";
}

}  // namespace

std::optional<Date> MacReportParser::reportDate(std::string_view text) {
  // ICU aligns a fraction of seconds by dividing it by ten to the power of
  // its digits past the third, a power it keeps in 32 bits: at 35 digits that
  // wraps to zero and the division ends the process. It keeps milliseconds
  // only, so the digits past the third are cut here, which changes no
  // result. Its number reader also takes an exponent ("044E4444…") and counts
  // those digits as the fraction's, so the fraction must end where the zone
  // begins, at a space or the end. A fraction that does not begin with an
  // ASCII digit, or runs on into anything else (Unicode has many digits), is
  // no report's.
  std::string capped(text);
  if (const auto dot = capped.find('.'); dot != std::string::npos) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto end = dot + 1;
    while (end < capped.size() && isDigit(capped[end])) ++end;
    if (end == dot + 1 || (end < capped.size() && capped[end] != ' ')) return std::nullopt;
    // ".123456" becomes ".123": of the six digits, the three from the fourth on are erased.
    if (end - dot - 1 > 3) capped.erase(dot + 4, end - dot - 4);
  }
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(capped.data(), static_cast<int32_t>(capped.size())));
  for (const char* pattern : {"yyyy-MM-dd HH:mm:ss.SSS Z", "yyyy-MM-dd HH:mm:ss.SS Z", "yyyy-MM-dd HH:mm:ss Z"}) {
    UErrorCode status = U_ZERO_ERROR;
    // The fixed POSIX locale keeps the reading independent of the user's language and region.
    icu::SimpleDateFormat format(icu::UnicodeString(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) continue;
    // Lenient parsing would roll an impossible date such as February 30 into March.
    format.setLenient(false);
    icu::ParsePosition position(0);
    const UDate parsed = format.parse(source, position);
    // The whole text must be the date, as a formatter reading it whole asks.
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length()) continue;
    return ReferenceClock::fromUnixSeconds(parsed / 1000.0);
  }
  return std::nullopt;
}

std::optional<MacReport> MacReportParser::resource(std::string_view text, std::string_view path) {
  // Keys and values are views into `text`; what the report keeps is copied into strings below.
  std::map<std::string_view, std::string_view> fields;  // the first line of a name wins
  std::size_t lines = 0;
  for (const auto line : splitReport(text, '\n')) {
    // Empty lines were dropped by the split and do not count towards the limit.
    if (lines++ == resourceLines) break;
    // Only the first colon splits, as the value of Date/Time holds colons of its own.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    fields.emplace(trimReport(line.substr(0, colon)), trimReport(line.substr(colon + 1)));
  }
  const auto field = [&](std::string_view name) -> std::optional<std::string_view> {
    const auto it = fields.find(name);
    if (it == fields.end()) return std::nullopt;
    return it->second;
  };
  const auto event = field("Event");
  const auto dateText = field("Date/Time");
  if (!event || !dateText) return std::nullopt;
  const auto at = reportDate(*dateText);
  if (!at) return std::nullopt;

  // The memory kill is only a placeholder: each branch below sets the real kind or returns
  // nothing.
  MacReport report{std::string(path), *at, MacReport::MemoryKill{}, std::nullopt, std::nullopt, std::string(path), 1};
  if (*event == "disk writes") {
    const auto caused = field("Writes caused");
    auto duration = field("Writes duration");
    if (!caused || !duration) return std::nullopt;
    // "3600s" has to lose its unit first, since `reportNumber` accepts nothing after the number.
    std::string_view seconds = *duration;
    while (!seconds.empty() && seconds.front() == 's') seconds.remove_prefix(1);
    while (!seconds.empty() && seconds.back() == 's') seconds.remove_suffix(1);
    const auto bytes = byteAmount(*caused);
    const auto over = reportNumber(seconds);
    if (!bytes || !over) return std::nullopt;
    report.kind = MacReport::DiskWrites{*bytes, *over};
  } else if (*event == "cpu usage") {
    const auto cpu = field("CPU");
    const auto pair = cpu ? numberPair(*cpu) : std::nullopt;
    if (!pair) return std::nullopt;
    report.kind = MacReport::CPU{pair->first, pair->second};
  } else if (*event == "wakeups") {
    const auto wakeups = field("Wakeups");
    const auto pair = wakeups ? numberPair(*wakeups) : std::nullopt;
    if (!pair) return std::nullopt;
    report.kind = MacReport::Wakeups{pair->first, pair->second};
  } else {
    return std::nullopt;
  }
  // Both of these lines are optional; the report stands without them.
  if (const auto command = field("Command")) report.process = std::string(*command);
  if (const auto coalition = field("Resource Coalition")) report.ownerBundleID = quotedText(*coalition);
  return report;
}

std::vector<MacReport> MacReportParser::memoryKills(std::string_view headerText, std::string_view bodyText,
                                                    std::string_view path) {
  std::vector<MacReport> out;
  const auto header = jsonObject(headerText);
  if (!header || textField(*header, "bug_type") != "298") return out;
  const auto body = jsonObject(bodyText);
  auto dateText = textField(*header, "timestamp");
  // The header's time wins; the body's date is used only when the header has no timestamp text.
  if (!dateText && body) dateText = textField(*body, "date");
  const auto at = dateText ? reportDate(*dateText) : std::nullopt;
  if (!at || !body) return out;
  const auto processes = body->find("processes");
  if (processes == body->end() || !processes->is_array()) return out;
  for (const auto& process : *processes) {
    const auto reason = textField(process, "reason");
    const auto name = textField(process, "name");
    if (!reason || !isMemoryReason(*reason) || !name) continue;
    // `textField` found a reason, so `process` is known to be an object and can be searched
    // directly.
    const auto priority = process.find("priority");
    // Only integers count: nlohmann keeps a written fraction as a float.
    const bool positive =
        priority != process.end() && ((priority->is_number_unsigned() && priority->get<std::uint64_t>() > 0) ||
                                      (priority->is_number_integer() && priority->get<std::int64_t>() > 0));
    // Zero, negative, fractional and missing priorities are all passed over.
    if (!positive) continue;
    // The pid tells apart the kills of one file, which share its path; an entry without an integer
    // pid gets 0.
    std::string pid = "0";
    if (const auto p = process.find("pid"); p != process.end()) {
      if (p->is_number_unsigned())
        pid = std::to_string(p->get<std::uint64_t>());
      else if (p->is_number_integer())
        pid = std::to_string(p->get<std::int64_t>());
    }
    out.push_back(MacReport{std::string(path) + "#" + pid, *at, MacReport::MemoryKill{}, *name, std::nullopt,
                            std::string(path), 1});
  }
  return out;
}

std::optional<MacReport> MacReportParser::panic(std::string_view headerText, std::string_view body,
                                                std::string_view path) {
  const auto header = jsonObject(headerText);
  if (!header) return std::nullopt;
  // Either sign is enough: the bug type or the file's extension.
  if (textField(*header, "bug_type") != "210" && !path.ends_with(".panic")) return std::nullopt;
  const auto dateText = textField(*header, "timestamp");
  const auto at = dateText ? reportDate(*dateText) : std::nullopt;
  if (!at) return std::nullopt;

  std::string panicText(body);
  // The body may be JSON that holds the panic text, or the text itself; the raw body stays when no
  // panicString is found.
  if (const auto parsed = jsonObject(body))
    if (auto inner = textField(*parsed, "panicString")) panicText = std::move(*inner);
  // Stays empty when no line has "panic("; the report is still returned.
  std::string summary;
  for (const auto line : splitReport(panicText, '\n'))
    if (line.find("panic(") != std::string_view::npos) {
      summary = unicode::characterPrefix(line, summaryCharacters);
      break;
    }
  return MacReport{std::string(path), *at, MacReport::Panic{std::move(summary)}, std::nullopt, std::nullopt,
                   std::string(path), 1};
}

std::vector<MacReport> MacReportParser::file(std::string_view path, std::string_view contents) {
  std::vector<MacReport> out;
  const auto dot = path.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  if (extension == "diag") {
    if (auto report = resource(contents.substr(0, resourceBytes), path)) out.push_back(std::move(*report));
    return out;
  }
  if (extension != "ips" && extension != "panic") return out;
  // A body cut at this limit may no longer be valid JSON; a panic then falls back to searching the
  // raw text.
  contents = contents.substr(0, reportBytes);
  const auto newline = contents.find('\n');
  // Without a newline, `npos` makes the whole text the header and the body is empty.
  const std::string_view headerText = contents.substr(0, newline);
  const std::string_view body = newline == std::string_view::npos ? std::string_view{} : contents.substr(newline + 1);
  const auto header = jsonObject(headerText);
  if (!header) return out;
  if (textField(*header, "bug_type") == "298") {
    // A plain text search spares parsing a body that names no memory reason; "vm-compressor"
    // covers both compressor reasons.
    for (const char* word : {"vm-pageshortage", "vnode-limit", "fc-thrashing", "vm-compressor"})
      if (body.find(word) != std::string_view::npos) return memoryKills(headerText, body, path);
    return out;
  }
  // Whatever is not a memory file is tried as a panic, and `panic` turns away .ips files of other
  // bug types.
  if (auto report = panic(headerText, body, path)) out.push_back(std::move(*report));
  return out;
}

}  // namespace ombrelith::core
