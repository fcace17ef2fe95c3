#pragma once

// What extends the system and the user's browsers: system and kernel
// extensions, and the extensions installed in each browser with what each may
// reach.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// One system or kernel extension; identified in lists by `identifier`.
struct SystemExtensionItem {
  enum class Kind { systemExtension, kernelExtension };

  Kind kind = Kind::systemExtension;
  std::string identifier;  // the extension's bundle identifier
  std::string name;
  std::string version;
  std::optional<std::string> teamID;    // absent when the listing gives none
  std::optional<std::string> category;  // absent when the system lists none
  bool isOn = false;

  friend bool operator==(const SystemExtensionItem&, const SystemExtensionItem&) = default;
};
OMBRELITH_RECORD(SystemExtensionItem, kind, identifier, name, version, teamID, category, isOn);

// The browsers whose extensions are listed, in display order. Chromium is
// the open build of the Chromium family that Linux systems ship.
enum class Browser { safari, chrome, chromium, edge, brave, arc, firefox };

// The browser's product name (never translated) and its bundle identifier.
std::string_view title(Browser browser);
std::string_view bundleID(Browser browser);

// What an extension may reach, in display order; the order is also the
// comparison order (everySite is the smallest).
enum class ExtensionAccess {
  everySite,
  someSites,
  history,
  cookies,
  webTraffic,
  tabs,
  clipboard,
  downloads,
  bookmarks,
  appsOnMac,
  location,
  otherExtensions,
};

// The access kinds of a manifest's permission and host-pattern strings,
// without repeats, in ascending order. A string that names no known
// permission counts as `someSites` when it holds "://" and is ignored
// otherwise; `everySite` makes `someSites` redundant.
std::vector<ExtensionAccess> extensionAccessFrom(const std::vector<std::string>& permissions);

// The permission and host-pattern strings that an extension's manifest.json
// grants at install time: "permissions" (which also holds host patterns in
// the older manifest form), then "host_permissions", in file order. Entries
// that are not texts are skipped; a manifest that cannot be read gives none.
std::vector<std::string> manifestPermissions(std::string_view manifestJSON);

// One extension installed in one browser.
struct BrowserExtension {
  Browser browser = Browser::safari;
  std::string identifier;  // the extension's identifier in that browser
  std::string name;        // the display name, as the reader resolved it
  std::string version;
  std::optional<bool> isOn;  // absent when the browser's settings do not say
  std::vector<std::string> permissions;

  // "<browser>:<identifier>": the same extension in two browsers differs.
  std::string id() const;
  std::vector<ExtensionAccess> access() const { return extensionAccessFrom(permissions); }

  friend bool operator==(const BrowserExtension&, const BrowserExtension&) = default;
};
OMBRELITH_RECORD(BrowserExtension, browser, identifier, name, version, isOn, permissions);

struct BrowserExtensionsReading {
  std::vector<BrowserExtension> extensions;  // all browsers together
  // Browsers whose folders could not be read (they need full disk access).
  std::vector<Browser> blocked;

  friend bool operator==(const BrowserExtensionsReading&, const BrowserExtensionsReading&) = default;
};
OMBRELITH_RECORD(BrowserExtensionsReading, extensions, blocked);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::SystemExtensionItem::Kind> {
  using K = ombrelith::core::SystemExtensionItem::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 2> values{
      {{K::systemExtension, "systemExtension"}, {K::kernelExtension, "kernelExtension"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::Browser> {
  using B = ombrelith::core::Browser;
  static constexpr std::array<std::pair<B, std::string_view>, 7> values{{
      {B::safari, "safari"},
      {B::chrome, "chrome"},
      {B::chromium, "chromium"},
      {B::edge, "edge"},
      {B::brave, "brave"},
      {B::arc, "arc"},
      {B::firefox, "firefox"},
  }};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::core::ExtensionAccess> {
  using A = ombrelith::core::ExtensionAccess;
  static constexpr std::array<std::pair<A, std::string_view>, 12> values{{
      {A::everySite, "everySite"},
      {A::someSites, "someSites"},
      {A::history, "history"},
      {A::cookies, "cookies"},
      {A::webTraffic, "webTraffic"},
      {A::tabs, "tabs"},
      {A::clipboard, "clipboard"},
      {A::downloads, "downloads"},
      {A::bookmarks, "bookmarks"},
      {A::appsOnMac, "appsOnMac"},
      {A::location, "location"},
      {A::otherExtensions, "otherExtensions"},
  }};
};
