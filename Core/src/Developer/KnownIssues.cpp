#include "Core/Developer/KnownIssues.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "Utf8Scalars.h"

namespace ombrelith::core::KnownIssues {

namespace {

using S = Vulnerability::Severity;

struct ParsedVersion {
  std::vector<std::int64_t> components;
};

ParsedVersion parse(std::string_view text) {
  // A leading "v" (v2.6.3) is a way of writing the version, not part of it:
  // reading it as "no version" would hide every known issue.
  if (text.starts_with('v') || text.starts_with('V')) text.remove_prefix(1);

  // The longest leading part made of number characters and ".".
  std::size_t end = 0;
  while (end < text.size()) {
    if (text[end] == '.') {
      ++end;
      continue;
    }
    auto [c, n] = utf8::scalarAt(text, end);
    if (!utf8::isNumber(c)) break;
    end += n;
  }
  ParsedVersion out;
  const auto numeric = text.substr(0, end);
  for (std::size_t i = 0; i <= numeric.size();) {
    const auto stop = std::min(numeric.find('.', i), numeric.size());
    const auto piece = numeric.substr(i, stop - i);
    std::int64_t value = 0;
    // A piece of other scripts' digits is no number and is dropped; a run of
    // digits too large for 64 bits counts as the largest number rather than
    // being dropped, which would shift the pieces after it.
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (!piece.empty() && ptr == piece.data() + piece.size()) {
      if (ec == std::errc())
        out.components.push_back(value);
      else if (ec == std::errc::result_out_of_range)
        out.components.push_back(INT64_MAX);
    }
    i = stop + 1;
  }

  // What follows the numbers (a pre-release tag, a package revision, build
  // metadata) is not compared: "2.6.4-beta" counts as 2.6.4, so it does not
  // gain the issues 2.6.4 fixed.
  return out;
}

// Negative, zero or positive.
int compare(const ParsedVersion& a, const ParsedVersion& b) {
  const auto count = std::max(a.components.size(), b.components.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto x = i < a.components.size() ? a.components[i] : 0;
    const auto y = i < b.components.size() ? b.components[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

const std::vector<Issue>& homebrewTable() {
  static const std::vector<Issue> table{
      {"6.0.12", {"GHSA-rg9r-ppxp-87hm", S::high, "A cask's removal steps could run commands with sudo"}},
      {"7.0.0", {"GHSA-5263-whxq-77hp", S::medium, "A cask could run code outside Homebrew's sandbox"}},
  };
  return table;
}

const std::vector<Issue>& updaterTable() {
  static const std::vector<Issue> table{
      {"2.6.4", {"CVE-2025-0509", S::medium, "Its signature checks can be bypassed"}},
      {"2.7.2", {"CVE-2025-10016", S::high, "Local privilege escalation through its update daemon"}},
      {"2.7.2", {"CVE-2025-10015", S::medium, "A privacy-permission bypass through its downloader"}},
      {"2.9.2", {"CVE-2026-47121", S::medium, "A crafted delta update can write outside the app"}},
      {"2.9.2", {"CVE-2026-47122", S::medium, "Its installer accepts connections it doesn't check"}},
  };
  return table;
}

std::vector<Vulnerability> homebrew(std::string_view version) { return affecting(version, homebrewTable()); }

std::vector<Vulnerability> updater(std::string_view version) { return affecting(version, updaterTable()); }

bool isOlder(std::string_view version, std::string_view than) { return compare(parse(version), parse(than)) < 0; }

std::vector<Vulnerability> affecting(std::string_view version, std::span<const Issue> table) {
  const auto parsed = parse(version);
  if (parsed.components.empty()) return {};
  std::vector<Vulnerability> out;
  for (const auto& issue : table)
    if (compare(parsed, parse(issue.fixedIn)) < 0) out.push_back(issue.vulnerability);
  std::ranges::stable_sort(out, [](const Vulnerability& a, const Vulnerability& b) { return a.severity > b.severity; });
  return out;
}

}  // namespace ombrelith::core::KnownIssues
