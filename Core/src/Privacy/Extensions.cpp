/*
 * Reduces the permissions an extension asks for to a short list of access kinds, and names the
 * browsers that extensions belong to. manifestPermissions pulls the permission texts out of a
 * manifest, and extensionAccessFrom turns a list of such texts into distinct kinds by way of one
 * fixed table. No state is kept between calls, and input that can't be recognized makes the result
 * shorter or empty.
 */
#include "Core/Privacy/Extensions.h"

#include <algorithm>
#include <bitset>

#include <nlohmann/json.hpp>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

namespace {

struct PermissionAccess {
  std::string_view permission;
  ExtensionAccess access;
};

// Exact, case-sensitive permission names; of the clipboard permissions only
// reading counts, since writing reveals nothing.
constexpr std::array<PermissionAccess, 22> permissionAccess{{
    {"<all_urls>", ExtensionAccess::everySite},
    {"*://*/*", ExtensionAccess::everySite},
    {"http://*/*", ExtensionAccess::everySite},
    {"https://*/*", ExtensionAccess::everySite},
    {"file:///*", ExtensionAccess::everySite},
    {"history", ExtensionAccess::history},
    {"topSites", ExtensionAccess::history},
    {"cookies", ExtensionAccess::cookies},
    {"webRequest", ExtensionAccess::webTraffic},
    {"webRequestBlocking", ExtensionAccess::webTraffic},
    {"declarativeNetRequest", ExtensionAccess::webTraffic},
    {"declarativeNetRequestWithHostAccess", ExtensionAccess::webTraffic},
    {"proxy", ExtensionAccess::webTraffic},
    {"tabs", ExtensionAccess::tabs},
    {"activeTab", ExtensionAccess::tabs},
    {"tabGroups", ExtensionAccess::tabs},
    {"clipboardRead", ExtensionAccess::clipboard},
    {"downloads", ExtensionAccess::downloads},
    {"bookmarks", ExtensionAccess::bookmarks},
    {"nativeMessaging", ExtensionAccess::appsOnMac},
    {"geolocation", ExtensionAccess::location},
    {"management", ExtensionAccess::otherExtensions},
}};

std::optional<ExtensionAccess> accessOf(std::string_view permission) {
  for (const auto& entry : permissionAccess)
    if (entry.permission == permission) return entry.access;
  if (permission.find("://") != std::string_view::npos) return ExtensionAccess::someSites;
  return std::nullopt;
}

// Adds to out without clearing it, so calls with different keys build one list. A missing key, a
// value that isn't an array and entries that aren't texts are skipped.
void appendTexts(const nlohmann::json& manifest, const char* key, std::vector<std::string>& out) {
  auto it = manifest.find(key);
  if (it == manifest.end() || !it->is_array()) return;
  for (const auto& entry : *it)
    if (entry.is_string()) out.push_back(entry.get<std::string>());
}

}  // namespace

std::string_view title(Browser browser) {
  switch (browser) {
    case Browser::safari: return "Safari";
    case Browser::chrome: return "Google Chrome";
    case Browser::chromium: return "Chromium";
    case Browser::edge: return "Microsoft Edge";
    case Browser::brave: return "Brave";
    case Browser::arc: return "Arc";
    case Browser::firefox: return "Firefox";
  }
  // Reached only by a value outside the enum; the switch has no default, so compiler warnings can
  // point to an enumerator without a case.
  return {};
}

std::string_view bundleID(Browser browser) {
  switch (browser) {
    case Browser::safari: return "com.apple.Safari";
    case Browser::chrome: return "com.google.Chrome";
    case Browser::chromium: return "chromium";
    case Browser::edge: return "com.microsoft.edgemac";
    case Browser::brave: return "com.brave.Browser";
    case Browser::arc: return "company.thebrowser.Browser";
    case Browser::firefox: return "org.mozilla.firefox";
  }
  return {};
}

std::vector<ExtensionAccess> extensionAccessFrom(const std::vector<std::string>& permissions) {
  constexpr std::size_t kinds = EnumCases<ExtensionAccess>::values.size();
  // One bit per kind, at its enum value, so repeated permissions collapse. This needs enumerators
  // that run from 0 without gaps.
  std::bitset<kinds> found;
  for (const auto& permission : permissions)
    if (auto access = accessOf(permission)) found.set(static_cast<std::size_t>(*access));
  if (found.test(static_cast<std::size_t>(ExtensionAccess::everySite)))
    found.reset(static_cast<std::size_t>(ExtensionAccess::someSites));
  std::vector<ExtensionAccess> out;
  // Walking the bits upward gives the order of the enum values, whatever the order of the
  // permissions.
  for (std::size_t i = 0; i < kinds; ++i)
    if (found.test(i)) out.push_back(static_cast<ExtensionAccess>(i));
  return out;
}

std::vector<std::string> manifestPermissions(std::string_view manifestJSON) {
  // Browsers accept comments in manifests, so the reader does too.
  auto manifest = json::parseSorted(manifestJSON, json::Comments::ignored);
  std::vector<std::string> out;
  if (!manifest || !manifest->is_object()) return out;
  // Site patterns may stand under either key, depending on the manifest version, so both are read;
  // a text under both appears twice.
  appendTexts(*manifest, "permissions", out);
  appendTexts(*manifest, "host_permissions", out);
  return out;
}

// The browser is part of the id, so one extension installed in two browsers gets two ids.
std::string BrowserExtension::id() const {
  std::string out(toString(browser));
  out += ':';
  out += identifier;
  return out;
}

}  // namespace ombrelith::core
