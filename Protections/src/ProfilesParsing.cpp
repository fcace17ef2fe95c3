/*
 * Turns the text of a configuration profile listing into profile records, and a separate
 * enrollment report into two yes-or-no answers. The listing is read line by line: the bracketed
 * number on a line picks the profile, and what follows is either an attribute or a payload field.
 * Lines are first gathered by number into parts, and only when the text is used up is each part
 * made into a profile, so the lines of one profile may come in mixed order. Unrecognised lines are
 * skipped.
 */
#include "Protections/ProfilesParsing.h"

#include <algorithm>
#include <charconv>
#include <cctype>

namespace ombrelith::protections {

namespace {

// Strips spaces and tabs only. The result is a view into the caller's text, so it must not outlive
// it.
std::string_view profileTrimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string profileLowered(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 would be as plain char.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A decimal integer, an optional sign then digits only.
std::optional<std::int64_t> profileInteger(std::string_view text) {
  // std::from_chars takes a minus sign but not a plus, so the plus is removed beforehand.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || (text.front() != '-' && !std::isdigit(static_cast<unsigned char>(text.front()))))
    return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number has to fill the whole text and fit 64 bits: "12a" and an overflowing value both
  // give nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The text's lines, split at every line-break character (line feed, vertical
// tab, form feed, carriage return, and in UTF-8 next line, line separator and
// paragraph separator), empty lines dropped.
std::vector<std::string_view> profileLines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  // Ends a line at the break and moves the start past it. In "a\r\nb" the carriage return yields
  // "a"; the line feed then finds nothing between start and itself, so no empty line is added.
  const auto cut = [&](std::size_t at, std::size_t width) {
    if (at > start) out.push_back(text.substr(start, at - start));
    start = at + width;
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      cut(i, 1);
      ++i;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      cut(i, 2);
      i += 2;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      cut(i, 3);
      i += 3;
    } else {
      ++i;
    }
  }
  // Text after the last break is a line too.
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// True only for the word "true" in whatever letter case; an absent attribute or another value such
// as "1" gives false.
bool profileFlagged(const std::map<std::string, std::string>& attributes, const char* name) {
  const auto found = attributes.find(name);
  if (found == attributes.end()) return false;
  std::string upper = found->second;
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return upper == "TRUE";
}

std::optional<std::string> profileAttribute(const std::map<std::string, std::string>& attributes, const char* name) {
  const auto found = attributes.find(name);
  return found == attributes.end() ? std::nullopt : std::optional(found->second);
}

// The last line for a name wins, and a last line without a value removes what an earlier one
// stored.
void profileStore(std::map<std::string, std::string>& fields, std::string name, std::optional<std::string> value) {
  if (value)
    fields[std::move(name)] = std::move(*value);
  else
    fields.erase(name);
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t profileDays(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, which puts the leap day last in
  // the shifted year. For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4
  // * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // For March to December the -3 is converted to unsigned and the sum wraps round to the intended
  // month, so March becomes 0 and December 9.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Looks at what follows the first marker and compares only its beginning, so "Yes (User Approved)"
// counts as yes. A line break is not trimmed, so an empty answer does not pick up the next line's
// word.
std::optional<bool> profileYesNo(std::string_view text, std::string_view marker) {
  const auto at = text.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto rest = profileLowered(profileTrimmed(text.substr(at + marker.size())));
  if (rest.starts_with("yes")) return true;
  if (rest.starts_with("no")) return false;
  return std::nullopt;
}

}  // namespace

// A blank value and the literal "(null)" both mean that there is no value.
std::optional<std::string> ProfilesParsing::cleanValue(std::string_view text) {
  text = profileTrimmed(text);
  if (text.empty() || text == "(null)") return std::nullopt;
  return std::string(text);
}

std::optional<core::Date> ProfilesParsing::installationDate(std::string_view text) {
  // yyyy-MM-dd HH:mm:ss ±hhmm: 25 characters.
  if (text.size() != 25) return std::nullopt;
  // Reads a fixed-width number. It does no bounds check of its own and relies on the length test
  // above.
  const auto digits = [&](std::size_t at, std::size_t count) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' || text[19] != ' ' ||
      (text[20] != '+' && text[20] != '-'))
    return std::nullopt;
  const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
             minute = digits(14, 2), second = digits(17, 2), zoneHours = digits(21, 2), zoneMinutes = digits(23, 2);
  if (!year || !month || !day || !hour || !minute || !second || !zoneHours || !zoneMinutes) return std::nullopt;
  static constexpr int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  // The month is checked before the day because it indexes monthDays. The table allows 29 days in
  // February, and the leap test then rejects the 29th in common years.
  if (*month < 1 || *month > 12 || *day < 1 || *day > monthDays[*month - 1] || (*month == 2 && *day == 29 && !leap) ||
      *hour > 23 || *minute > 59 || *second > 59 || *zoneHours > 23 || *zoneMinutes > 59)
    return std::nullopt;
  // The zone is subtracted to reach UTC: "2024-01-01 01:00:00 +0100" has offset 3600 and becomes
  // midnight UTC, 1704067200.
  const std::int64_t offset = (text[20] == '-' ? -1 : 1) * (*zoneHours * 3600 + *zoneMinutes * 60);
  const std::int64_t unix = profileDays(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86'400 +
                            *hour * 3600 + *minute * 60 + *second - offset;
  return core::dateFromReference(static_cast<double>(unix) - core::ReferenceClock::unixOffset);
}

std::optional<std::tuple<std::int64_t, std::string, std::optional<std::string>>> ProfilesParsing::payloadField(
    std::string_view text) {
  if (!text.starts_with("payload[")) return std::nullopt;
  const auto close = text.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // 8 is the length of "payload[". From "payload[2] type = abc" come the number 2, the name "type"
  // and the value "abc".
  const auto number = profileInteger(text.substr(8, close - 8));
  if (!number) return std::nullopt;
  const auto rest = text.substr(close + 1);
  // Only the first equals sign separates, so a value may contain more of them.
  const auto equals = rest.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return std::tuple{*number, std::string(profileTrimmed(rest.substr(0, equals))), cleanValue(rest.substr(equals + 1))};
}

// Builds one profile from its gathered lines. The identifier is the one attribute it cannot do
// without; a date that does not parse just leaves the profile without one.
std::optional<core::ConfigurationProfile> ProfilesParsing::profile(const Part& part) {
  const auto& a = part.attributes;
  auto identifier = profileAttribute(a, "profileIdentifier");
  if (!identifier) return std::nullopt;
  core::ConfigurationProfile profile;
  profile.identifier = std::move(*identifier);
  profile.name = profileAttribute(a, "name");
  profile.description = profileAttribute(a, "configurationDescription");
  profile.organization = profileAttribute(a, "organization");
  if (auto date = profileAttribute(a, "installationDate")) profile.installed = installationDate(*date);
  profile.installedByManagement = profileFlagged(a, "installedByMDM");
  profile.removalDisallowed = profileFlagged(a, "removalDisallowed");
  profile.isInternal = profileFlagged(a, "internaldata");
  for (const auto& [number, fields] : part.payloads) {
    const auto type = fields.find("type");
    // A payload without a type is left out, while one without a name is kept.
    if (type == fields.end()) continue;
    const auto name = fields.find("name");
    profile.payloads.push_back({type->second, name == fields.end() ? std::nullopt : std::optional(name->second)});
  }
  return profile;
}

std::optional<std::vector<core::ConfigurationProfile>> ProfilesParsing::configurationProfiles(std::string_view text) {
  // Tells an empty listing from unrelated text: the phrase alone, or one attribute line, makes it
  // a listing. Without either the result is nullopt rather than an empty list.
  bool listing = profileLowered(text).find("configuration profiles") != std::string::npos;
  std::map<std::int64_t, Part> parts;
  for (const auto line : profileLines(text)) {
    const auto open = line.find('[');
    if (open == std::string_view::npos) continue;
    const auto close = line.find(']', open);
    if (close == std::string_view::npos) continue;
    const auto number = profileInteger(line.substr(open + 1, close - open - 1));
    if (!number) continue;
    const auto remainder = profileTrimmed(line.substr(close + 1));
    if (remainder.starts_with("attribute: ")) {
      const auto rest = remainder.substr(11);
      // The first colon and space end the attribute's name, so "name: Office: Wi-Fi" stores
      // "Office: Wi-Fi" under "name".
      const auto colon = rest.find(": ");
      if (colon == std::string_view::npos) continue;
      profileStore(parts[*number].attributes, std::string(rest.substr(0, colon)), cleanValue(rest.substr(colon + 2)));
      listing = true;
      continue;
    }
    auto field = payloadField(remainder);
    if (!field) continue;
    auto& [payload, name, value] = *field;
    profileStore(parts[*number].payloads[payload], std::move(name), std::move(value));
  }
  if (!listing) return std::nullopt;
  std::vector<core::ConfigurationProfile> profiles;
  // The map is ordered, so profiles come out by ascending number, whatever the order of the lines.
  // Parts without an identifier drop out here.
  for (const auto& [number, part] : parts)
    if (auto made = profile(part)) profiles.push_back(std::move(*made));
  return profiles;
}

std::optional<core::ManagementEnrollment> ProfilesParsing::enrollment(std::string_view text) {
  const auto automated = profileYesNo(text, "Enrolled via DEP:");
  const auto managed = profileYesNo(text, "MDM enrollment:");
  // One recognised answer is enough; the other then stays unknown.
  if (!automated && !managed) return std::nullopt;
  return core::ManagementEnrollment{automated, managed};
}

}  // namespace ombrelith::protections
