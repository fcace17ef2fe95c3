/*
 * Reads the printed output of security tools into on-or-off answers, update preferences and
 * extension lists. The yes-or-no readers return nullopt when the expected wording is missing, so
 * unknown stays distinct from off. The apt reader translates its configuration into the same
 * preference keys that updateSettings evaluates, so one set of rules serves both sources. That
 * step depends on a missing key counting as on, which is why the apt reader fills in all four keys
 * itself.
 */
#include "Protections/SecurityParsing.h"

#include <algorithm>
#include <charconv>

namespace ombrelith::protections {

namespace {

using core::SystemExtensionItem;

bool holds(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The "on" wording is tested first and wins if both occur.
std::optional<bool> onOff(std::string_view text, std::string_view on, std::string_view off) {
  if (holds(text, on)) return true;
  if (holds(text, off)) return false;
  return std::nullopt;
}

// Also drops a trailing carriage return, which lines() leaves in place when the text uses CRLF.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The lines of a text split at line feeds, empty ones dropped.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const auto line = text.substr(0, end);
    if (!line.empty()) out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

// With keepEmpty, "a\t\tb" gives three pieces, so table columns keep their positions; without it,
// runs of separators collapse.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto end = text.find(separator);
    const auto piece = text.substr(0, end);
    if (keepEmpty || !piece.empty()) out.push_back(piece);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool flag(const SecurityParsing::UpdatePreferences& preferences, std::string_view key) {
  const auto found = preferences.find(key);
  // A preference that is not set counts as on, and so does a value that is neither a boolean nor
  // an integer.
  if (found == preferences.end()) return true;
  if (const bool* value = std::get_if<bool>(&found->second)) return *value;
  if (const std::int64_t* value = std::get_if<std::int64_t>(&found->second)) return *value != 0;
  return true;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<bool> SecurityParsing::fileVault(std::string_view text) {
  return onOff(text, "FileVault is On", "FileVault is Off");
}

std::optional<bool> SecurityParsing::gatekeeper(std::string_view text) {
  return onOff(text, "assessments enabled", "assessments disabled");
}

std::optional<bool> SecurityParsing::systemIntegrity(std::string_view text) {
  const auto at = text.find("status: ");
  if (at == std::string_view::npos) return std::nullopt;
  const auto rest = text.substr(at + 8);
  // Only the word straight after the first "status: " decides; further text on the line is
  // ignored.
  if (rest.starts_with("enabled")) return true;
  if (rest.starts_with("disabled")) return false;
  return std::nullopt;
}

std::optional<bool> SecurityParsing::firewalldState(std::string_view text) {
  // "not running" contains "running", so the negative has to be tested first.
  if (holds(text, "not running")) return false;
  if (holds(text, "running")) return true;
  return std::nullopt;
}

std::pair<bool, bool> SecurityParsing::updateSettings(const UpdatePreferences& preferences) {
  // Without the automatic check nothing else can take effect, so both answers are off whatever the
  // other keys say.
  if (!flag(preferences, "AutomaticCheckEnabled")) return {false, false};
  const bool responses = flag(preferences, "CriticalUpdateInstall") && flag(preferences, "ConfigDataInstall");
  return {responses, flag(preferences, "AutomaticallyInstallMacOSUpdates")};
}

std::optional<SecurityParsing::UpdatePreferences> SecurityParsing::aptUpdatePreferences(std::string_view dump) {
  // Each configuration line reads: Name "value";
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> origins;
  bool anyLine = false;
  for (auto line : lines(dump)) {
    line = trimBlanks(line);
    const auto blank = line.find(" \"");
    if (blank == std::string_view::npos || !line.ends_with("\";")) continue;
    anyLine = true;
    const auto name = line.substr(0, blank);
    // The 4 covers the blank and opening quote before the value and the closing quote and
    // semicolon after it. In `A "1";` blank is 1 and the size 6, which leaves one character from
    // position 3.
    const auto value = line.substr(blank + 2, line.size() - blank - 4);
    if (name == "Unattended-Upgrade::Origins-Pattern::" || name == "Unattended-Upgrade::Allowed-Origins::") {
      if (!value.empty()) origins.emplace_back(value);
    } else {
      // emplace keeps the first value when a name is repeated.
      values.emplace(std::string(name), std::string(value));
    }
  }
  if (!anyLine) return std::nullopt;

  // Returns false for an absent key, because flag() would read a missing one as on. "1" becomes an
  // integer and "true" a boolean; other text becomes OtherValue, which flag() counts as on.
  const auto number = [&](std::string_view key) -> UpdateValue {
    const auto found = values.find(key);
    if (found == values.end()) return false;  // absent: off
    std::int64_t parsed = 0;
    const auto& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc() && end == text.data() + text.size()) return parsed;
    if (text == "true") return true;
    if (text == "false") return false;
    return OtherValue{};
  };
  // Origins are sorted by whether they mention security in whatever letter case. With no origins
  // both flags are false.
  const bool securityOrigin =
      std::ranges::any_of(origins, [](const std::string& origin) { return holds(lowered(origin), "security"); });
  const bool otherOrigin =
      std::ranges::any_of(origins, [](const std::string& origin) { return !holds(lowered(origin), "security"); });
  const UpdateValue upgrades = number("APT::Periodic::Unattended-Upgrade");
  UpdatePreferences preferences{{"AutomaticCheckEnabled", number("APT::Periodic::Update-Package-Lists")},
                                {"CriticalUpdateInstall", upgrades},
                                {"ConfigDataInstall", securityOrigin},
                                {"AutomaticallyInstallMacOSUpdates", otherOrigin}};
  // updateSettings reads this key without looking at CriticalUpdateInstall, so it has to be
  // cleared here when unattended upgrades are off.
  if (!flag(preferences, "CriticalUpdateInstall")) preferences["AutomaticallyInstallMacOSUpdates"] = false;
  return preferences;
}

// Reads a tab-separated table in which a line starting with "--- " sets the category for the rows
// below it, until the next such line.
std::vector<SystemExtensionItem> SecurityParsing::systemExtensions(std::string_view text) {
  std::vector<SystemExtensionItem> items;
  std::optional<std::string> category;
  for (auto line : lines(text)) {
    if (line.starts_with("--- ")) {
      const auto pieces = split(line.substr(4), '.', false);
      // The last dotted piece is the category: "a.b.network" gives "network".
      category = pieces.empty() ? std::nullopt : std::optional<std::string>(pieces.back());
      continue;
    }
    auto fields = split(line, '\t', true);
    for (auto& field : fields) field = trimBlanks(field);
    // Skips the header row, whose first column is the word "enabled", and rows with too few
    // columns for the indexes used below.
    if (fields.size() < 6 || fields[0] == "enabled") continue;
    const auto named = fields[3];
    const auto open = named.rfind('(');
    if (open == std::string_view::npos || !named.ends_with(")")) continue;
    SystemExtensionItem item;
    item.kind = SystemExtensionItem::Kind::systemExtension;
    item.identifier = std::string(trimBlanks(named.substr(0, open)));
    if (item.identifier.empty()) continue;
    // From "org.example.agent (1.2/34)" the identifier is the part before the last opening
    // bracket, and the version is "1.2", the piece before the slash.
    const auto versions = split(named.substr(open + 1, named.size() - open - 2), '/', false);
    item.version = versions.empty() ? std::string{} : std::string(versions.front());
    item.name = fields[4].empty() ? item.identifier : std::string(fields[4]);
    // A dash stands for no team, so the field stays unset.
    if (!fields[2].empty() && fields[2] != "-") item.teamID = std::string(fields[2]);
    item.category = category;
    item.isOn = holds(fields[5], "activated enabled");
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<SystemExtensionItem> SecurityParsing::kernelExtension(std::string_view line) {
  const auto tokens = split(line, ' ', false);
  const auto found = std::ranges::find_if(
      tokens, [](std::string_view token) { return token.size() >= 2 && token.front() == '(' && token.back() == ')'; });
  // The identifier is the token just before the first one in brackets, so a bracketed token at the
  // very start has nothing to name it.
  if (found == tokens.end() || found == tokens.begin()) return std::nullopt;
  const auto identifier = *(found - 1);
  // The dot requirement weeds out ordinary words in front of a bracket, and the system's own
  // extensions are left out of the list.
  if (!holds(identifier, ".") || identifier.starts_with("com.apple.")) return std::nullopt;
  SystemExtensionItem item;
  item.kind = SystemExtensionItem::Kind::kernelExtension;
  item.identifier = std::string(identifier);
  item.name = item.identifier;
  item.version = std::string(found->substr(1, found->size() - 2));
  item.isOn = true;
  return item;
}

std::vector<SystemExtensionItem> SecurityParsing::kernelExtensions(std::string_view text) {
  std::vector<SystemExtensionItem> items;
  for (auto line : lines(text))
    if (auto item = kernelExtension(line)) items.push_back(std::move(*item));
  return items;
}

}  // namespace ombrelith::protections
