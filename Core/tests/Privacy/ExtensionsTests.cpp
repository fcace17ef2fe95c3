/*
 * Checks how a browser extension's manifest turns into the kinds of access shown to the user. The
 * manifest text yields a flat list of permission names and host patterns, and that list is reduced
 * to an ordered set of access kinds. Two fixture manifests run through both steps, while the
 * smaller tests feed each step alone. The last test fixes the identities, raw texts and order that
 * other code can rely on.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Core/Privacy/Extensions.h"

namespace ombrelith::core {
namespace extensions_tests {

using A = ExtensionAccess;

// Reads the bytes unchanged, without line-end translation. A file that cannot be opened gives an
// empty text, not an error, so callers have to check for that.
std::string fixture(const char* name) {
  std::ifstream in(std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "extensions" / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ExtensionAccess, PermissionsToAccessKinds) {
  struct Case {
    const char* what;
    std::vector<std::string> permissions;
    std::vector<A> expected;
  };
  // The result follows the declaration order of the access kinds, not the order of the
  // permissions, and names each kind once. Access to every site replaces access to some sites.
  // Names without an entry add nothing, so an extension with only "storage" has an empty list. In
  // the last case nine permissions give nine kinds, with "topSites" counted as history and
  // "activeTab" as tabs.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"every site wins over one site", {"https://mail.example.com/*", "<all_urls>"}, {A::everySite}},
      {"one site", {"https://mail.example.com/*"}, {A::someSites}},
      {"any text with ://", {"chrome-extension://abc/"}, {A::someSites}},
      {"every-site patterns", {"*://*/*"}, {A::everySite}},
      {"file pattern", {"file:///*"}, {A::everySite}},
      {"one kind once", {"webRequest", "proxy", "webRequestBlocking"}, {A::webTraffic}},
      {"declaration order", {"tabs", "history"}, {A::history, A::tabs}},
      {"unknown names", {"storage", "alarms", "contextMenus"}, {}},
      {"only reading the clipboard counts", {"clipboardWrite", "clipboardRead"}, {A::clipboard}},
      {"exact letter case", {"Tabs", "HISTORY", "<ALL_URLS>"}, {}},
      {"the rest of the table",
       {"management", "geolocation", "nativeMessaging", "bookmarks", "downloads", "topSites", "cookies",
        "activeTab", "declarativeNetRequestWithHostAccess"},
       {A::history, A::cookies, A::webTraffic, A::tabs, A::downloads, A::bookmarks, A::appsOnMac, A::location,
        A::otherExtensions}},
  };
  for (const auto& c : cases) EXPECT_EQ(extensionAccessFrom(c.permissions), c.expected) << c.what;
}

TEST(ExtensionAccess, ManifestPermissionsFromRealManifestForms) {
  struct Case {
    const char* file;
    std::vector<std::string> permissions;
    std::vector<A> access;
  };
  // In the first file nine permissions shrink to four kinds: the two host patterns become
  // everySite, the two request permissions become webTraffic, and storage, contextMenus and
  // clipboardWrite add nothing.
  const Case cases[] = {
      // An installed manifest as a browser rewrites it: host patterns apart,
      // optional permissions not granted.
      {"chrome-installed-mv3.json",
       {"storage", "tabs", "contextMenus", "nativeMessaging", "clipboardWrite", "webRequest",
        "declarativeNetRequest", "https://*/*", "http://localhost/*"},
       {A::everySite, A::webTraffic, A::tabs, A::appsOnMac}},
      // An older hand-written manifest with comments, host patterns among the
      // permissions and an entry that is not a text.
      {"unpacked-mv2-with-comments.json",
       {"activeTab", "https://*.example.org/*", "cookies", "storage", "geolocation", "clipboardWrite"},
       {A::someSites, A::cookies, A::tabs, A::location}},
  };
  for (const auto& c : cases) {
    auto text = fixture(c.file);
    // Without this a missing fixture would look like a manifest without permissions.
    ASSERT_FALSE(text.empty()) << c.file;
    auto permissions = manifestPermissions(text);
    EXPECT_EQ(permissions, c.permissions) << c.file;
    BrowserExtension extension{Browser::chrome, "id", "name", "1", true, permissions};
    EXPECT_EQ(extension.access(), c.access) << c.file;
  }
}

TEST(ExtensionAccess, UnreadableManifestsGiveNothing) {
  // Broken JSON, a top level that is not an object, permissions that are not a list, and lists
  // without any text all give an empty list and no error.
  for (std::string_view text : {"", "{", "[\"tabs\"]", "null", R"({"permissions":"tabs"})",
                                R"({"permissions":[1,null,{"a":"b"}]})", "\xff\xfe{}"})
    EXPECT_TRUE(manifestPermissions(text).empty()) << text;
}

TEST(BrowserExtension, IdentityAndBrowsers) {
  BrowserExtension chrome{Browser::chrome, "abcdefghijklmnop", "X", "1.0", std::nullopt, {}};
  BrowserExtension edge = chrome;
  edge.browser = Browser::edge;
  // The browser is part of the identity, so the same extension in Chrome and Edge stays two
  // entries.
  EXPECT_EQ(chrome.id(), "chrome:abcdefghijklmnop");
  EXPECT_NE(chrome.id(), edge.id());
  EXPECT_NE(chrome, edge);

  auto all = allCases<Browser>();
  EXPECT_EQ(std::vector<Browser>(all.begin(), all.end()),
            (std::vector<Browser>{Browser::safari, Browser::chrome, Browser::chromium, Browser::edge, Browser::brave,
                                  Browser::arc, Browser::firefox}));
  EXPECT_EQ(title(Browser::chrome), "Google Chrome");
  EXPECT_EQ(bundleID(Browser::arc), "company.thebrowser.Browser");
  EXPECT_EQ(bundleID(Browser::edge), "com.microsoft.edgemac");
  EXPECT_EQ(fromString<SystemExtensionItem::Kind>("kernelExtension"), SystemExtensionItem::Kind::kernelExtension);
  EXPECT_EQ(fromString<SystemExtensionItem::Kind>("kext"), std::nullopt);
  EXPECT_EQ(fromString<A>("appsOnMac"), A::appsOnMac);
  EXPECT_TRUE(A::everySite < A::someSites);
}

}  // namespace extensions_tests
}  // namespace ombrelith::core
