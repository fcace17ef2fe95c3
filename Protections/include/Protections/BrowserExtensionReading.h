#pragma once

// Reads the extensions installed in the user's browsers from the browsers'
// own files: the Chromium family's profile folders (preferences, manifests,
// locale messages) and Firefox's "extensions.json" of each profile. Nothing
// is written; a file that cannot be read, or a value of the wrong kind,
// drops only its own part.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Privacy/Extensions.h"

namespace ombrelith::protections {

namespace BrowserExtensionReading {

// One Safari web extension as the plug-in registry tool lists it
// ("pluginkit -mAvvv -p com.apple.Safari.web-extension").
struct SafariListing {
  std::string identifier;
  std::string version;
  std::string path;  // the extension's bundle
  std::string name;  // its display name, else the identifier
  friend bool operator==(const SafariListing&, const SafariListing&) = default;
};

// The tool's text: each header line "<identifier>(<version>)" (no blank, no
// " = ") opens a listing, its "Path = " and "Display Name = " lines fill it;
// a listing without a path is dropped, and only the first of an identifier
// is kept. The tool exists only on macOS: here there is no text to read.
std::vector<SafariListing> safariListings(std::string_view text);
// The listing as an extension of Safari, its permissions from the bundle's
// Contents/Resources/manifest.json (none when that cannot be read).
core::BrowserExtension safariExtension(const SafariListing& listing);

// A Chromium user-data folder's extensions over the profiles "Default" and
// "Profile <n>": an empty list when the folder does not exist, nothing when
// it exists but cannot be listed (the browser is blocked).
std::optional<std::vector<core::BrowserExtension>> chromiumExtensions(core::Browser browser,
                                                                      const std::filesystem::path& userData);
// Firefox's profiles folder: the same answers as for Chromium.
std::optional<std::vector<core::BrowserExtension>> firefoxExtensions(const std::filesystem::path& profiles);

// One Chromium extension from the texts of its files: its manifest, the
// messages of the manifest's locale and its entry in the profile's
// preferences (extensions.settings.<identifier>), the last two absent where
// there are none; nothing when the manifest names no extension.
std::optional<core::BrowserExtension> chromiumExtensionFromTexts(core::Browser browser, const std::string& identifier,
                                                                 std::string_view manifest,
                                                                 std::optional<std::string_view> messages,
                                                                 std::optional<std::string_view> settingsEntry);

// One "extensions.json": the user's own extensions (not themes, language
// packs or add-ons that come with the browser); any failure gives none.
std::vector<core::BrowserExtension> firefoxAddons(const std::string& bytes);

// The locale whose messages name an extension: the manifest's own, or "en"
// when it gives none or names no plain folder (a "/", "\" or "..").
std::string messagesLocale(const std::optional<std::string>& defaultLocale);

}  // namespace BrowserExtensionReading

}  // namespace ombrelith::protections
