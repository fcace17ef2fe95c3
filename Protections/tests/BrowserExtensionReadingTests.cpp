/*
 * Holds the readers of Chromium, Firefox and Safari extensions to their rules without a browser at
 * hand. The tests lay out profile folders in a temporary tree, or take a listing as text, and
 * compare what the readers return with lists written out by hand. Two distinctions run through
 * them. A folder that isn't there gives an empty list, while one that can't be read gives nullopt.
 * An isOn of nullopt means that the files don't settle whether the extension is on, which is not
 * the same as off.
 */
#include "Protections/BrowserExtensionReading.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::protections {
namespace {

using core::Browser;
using core::BrowserExtension;
using testing::TestFolder;
namespace R = BrowserExtensionReading;

// The pointer leads into the list that was passed in, so that list must outlive it. Null means not
// listed: tests assert against it before they look inside, and rely on it for extensions that must
// stay out.
const BrowserExtension* byID(const std::vector<BrowserExtension>& list, const std::string& identifier) {
  auto found = std::ranges::find(list, identifier, &BrowserExtension::identifier);
  return found == list.end() ? nullptr : &*found;
}

// A Chromium user-data folder with a few profiles, versions and locales.
void writeChromium(const TestFolder& home) {
  const std::string data = "chrome/";
  // An extension with two versions: 1.10.0_0 is the newer one.
  home.write(data + "Default/Extensions/aaa/1.9.2_0/manifest.json", R"({"name":"Old","version":"1.9.2"})");
  // Compared as text, "1.10.0_0" would sort before "1.9.2_0", so picking the newer one takes a
  // comparison of the numbers, 10 against 9.
  home.write(data + "Default/Extensions/aaa/1.10.0_0/manifest.json",
             R"({"name":"__MSG_appName__","version":"1.10.0","default_locale":"de",
                 "permissions":["tabs",{"x":1},"tabs"],"host_permissions":["<all_urls>"],
                 "content_scripts":[{"matches":["https://example.org/*"]}]})");
  // The key here is "appname" while the manifest asks for "appName", so the name is found only if
  // the lookup ignores case.
  home.write(data + "Default/Extensions/aaa/1.10.0_0/_locales/de/messages.json",
             R"({"appname":{"message":"Werbeblocker"}})");
  // No default locale: the messages of "en"; an escaping locale counts as absent.
  home.write(data + "Default/Extensions/bbb/2.0_0/manifest.json", R"({"name":"__MSG_title__","version":"2.0"})");
  home.write(data + "Default/Extensions/bbb/2.0_0/_locales/en/messages.json", R"({"title":{"message":"Notes"}})");
  home.write(data + "Default/Extensions/evil/1_0/manifest.json",
             R"({"name":"__MSG_n__","default_locale":"../../../../secret"})");
  // Gives the fallback locale a message of its own, so that the name "Plain" tells that the lookup
  // ended in "en".
  home.write(data + "Default/Extensions/evil/1_0/_locales/en/messages.json", R"({"n":{"message":"Plain"}})");
  home.write("secret/messages.json", R"({"n":{"message":"Leaked"}})");
  // Only dot names: skipped. A component extension (location 5): hidden.
  home.write(data + "Default/Extensions/ccc/.tmp/manifest.json", R"({"name":"Hidden"})");
  // Nothing in this manifest marks it as a component. Only the location in the preferences below
  // does, so the two files have to be read together to hide it.
  home.write(data + "Default/Extensions/comp/1_0/manifest.json", R"({"name":"Component"})");
  // For "aaa" the two fields disagree: no reason to be disabled, yet state 0. "dup" has a reason
  // here, so this profile's copy is off.
  home.write(data + "Default/Secure Preferences",
             R"({"extensions":{"settings":{"aaa":{"disable_reasons":[],"state":0},"comp":{"location":5},
                                           "dup":{"disable_reasons":[1]}}}})");
  home.write(data + "Default/Preferences", R"({"extensions":{"settings":{"bbb":{"state":1}}}})");
  home.write(data + "Default/Extensions/dup/1_0/manifest.json", R"({"name":"Dup"})");
  // The same extension is on in the second profile: that copy wins.
  home.write(data + "Profile 1/Extensions/dup/1_0/manifest.json", R"({"name":"Dup"})");
  // The reasons come as a number here and as a list in the other profile, and both forms must be
  // understood: 0, like an empty list, means on. This profile has no Secure Preferences, so its
  // Preferences decide.
  home.write(data + "Profile 1/Preferences", R"({"extensions":{"settings":{"dup":{"disable_reasons":0}}}})");
  // Never read.
  home.write(data + "System Profile/Extensions/zzz/1_0/manifest.json", R"({"name":"System"})");
  home.write(data + "Guest Profile/Extensions/yyy/1_0/manifest.json", R"({"name":"Guest"})");
}

TEST(ChromiumExtensionsTest, ReadsProfilesVersionsNamesAndStates) {
  TestFolder home;
  writeChromium(home);
  const auto found = R::chromiumExtensions(Browser::chrome, home / "chrome");
  ASSERT_TRUE(found);
  // The four are "aaa", "bbb", "evil" and "dup". Two versions of "aaa" and two profiles with "dup"
  // still make one entry each.
  ASSERT_EQ(found->size(), 4u);

  const auto* aaa = byID(*found, "aaa");
  ASSERT_TRUE(aaa);
  EXPECT_EQ(aaa->name, "Werbeblocker");
  EXPECT_EQ(aaa->version, "1.10.0");
  EXPECT_EQ(aaa->isOn, true);  // an empty list of reasons decides over state 0
  // The order is that of the sources: permissions, then host permissions, then the matches of the
  // content scripts. The object {"x":1} is passed over because it is not a string, and the second
  // "tabs" is dropped as a duplicate.
  EXPECT_EQ(aaa->permissions, (std::vector<std::string>{"tabs", "<all_urls>", "https://example.org/*"}));

  const auto* bbb = byID(*found, "bbb");
  ASSERT_TRUE(bbb);
  EXPECT_EQ(bbb->name, "Notes");
  // Secure Preferences holds "extensions" too, so Preferences' whole entry gives way.
  EXPECT_EQ(bbb->isOn, std::nullopt);

  const auto* evil = byID(*found, "evil");
  ASSERT_TRUE(evil);
  EXPECT_EQ(evil->name, "Plain");  // read from "en", never from outside the folder
  EXPECT_EQ(evil->isOn, std::nullopt);

  const auto* dup = byID(*found, "dup");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup->isOn, true);

  // The count above already leaves no room for these. Naming them shows which rule gave way if one
  // turns up.
  EXPECT_FALSE(byID(*found, "ccc"));
  EXPECT_FALSE(byID(*found, "comp"));
  EXPECT_FALSE(byID(*found, "zzz"));
  EXPECT_FALSE(byID(*found, "yyy"));
}

// A caller has to tell "no extensions" from "could not look", so the two cases must not collapse
// into one answer.
TEST(ChromiumExtensionsTest, MissingFolderIsEmptyAndClosedFolderIsBlocked) {
  TestFolder home;
  EXPECT_EQ(R::chromiumExtensions(Browser::edge, home / "none"), std::vector<BrowserExtension>{});
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a closed folder";
  std::filesystem::create_directories(home / "closed");
  std::filesystem::permissions(home / "closed", std::filesystem::perms::none);
  EXPECT_EQ(R::chromiumExtensions(Browser::edge, home / "closed"), std::nullopt);
  EXPECT_EQ(R::firefoxExtensions(home / "closed"), std::nullopt);
  // Opened again so that whatever clears the tree can enter the folder. The checks above are
  // EXPECT and not ASSERT, so a failed one still gets here.
  std::filesystem::permissions(home / "closed", std::filesystem::perms::owner_all);
}

// The locale becomes a folder name in a path, so it must be a single plain part. Either kind of
// slash, "..", an empty string and a missing value all fall back to "en".
TEST(MessagesLocaleTest, AnEscapingLocaleCountsAsAbsent) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "en"}, {"", "en"},        {"de", "de"},     {"pt_BR", "pt_BR"},
      {"../x", "en"},       {"a/b", "en"},     {"a\\b", "en"},   {"..", "en"},
  };
  for (const auto& [locale, expected] : cases) EXPECT_EQ(R::messagesLocale(locale), expected) << locale.value_or("-");
}

TEST(FirefoxExtensionsTest, ReadsUserExtensionsOncePerIdentifier) {
  TestFolder home;
  // Of these four only two are the user's extensions: the theme has the wrong type, and the
  // built-in one the wrong location.
  const std::string addons = R"({"schemaVersion":36,"addons":[
    {"id":"ublock@example","type":"extension","location":"app-profile","version":"1.5",
     "active":true,"defaultLocale":{"name":"uBlock"},
     "userPermissions":{"permissions":["storage"],"origins":["<all_urls>"]}},
    {"id":"theme@example","type":"theme","location":"app-profile"},
    {"id":"builtin@mozilla","type":"extension","location":"app-system-defaults"},
    {"id":"bare@example","type":"extension","location":"app-profile"}]})";
  home.write("ff/abcd.default-release/extensions.json", addons);
  home.write("ff/efgh.other/extensions.json",
             R"({"addons":[{"id":"ublock@example","type":"extension","location":"app-profile","version":"9"}]})");
  // A folder beside the profiles that has no extensions.json must add nothing and must not make
  // the whole reading fail.
  home.write("ff/Crash Reports/InstallTime", "1");
  const auto found = R::firefoxExtensions(home / "ff");
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  const auto* ublock = byID(*found, "ublock@example");
  ASSERT_TRUE(ublock);
  // The copy in the second profile names no permissions, so this pair shows that it did not
  // replace the first one.
  EXPECT_EQ(ublock->permissions, (std::vector<std::string>{"storage", "<all_urls>"}));
  const auto* bare = byID(*found, "bare@example");
  ASSERT_TRUE(bare);
  // With no defaultLocale the identifier serves as the name, and with no "active" field the state
  // stays unknown.
  EXPECT_EQ(bare->name, "bare@example");
  EXPECT_EQ(bare->isOn, std::nullopt);
  // Text that doesn't parse and an entry that isn't an object both end in an empty list, not in an
  // exception.
  EXPECT_EQ(R::firefoxAddons("not json"), std::vector<BrowserExtension>{});
  EXPECT_EQ(R::firefoxAddons(R"({"addons":[1]})"), std::vector<BrowserExtension>{});
}

// The plug-in registry's listing of Safari's web extensions, as the tool
// prints it with -mAvvv: headers without blanks, then indented fields.
TEST(SafariListingsTest, HeadersWithAPathInOrderOncePerIdentifier) {
  TestFolder bundle;
  bundle.write("Contents/Resources/manifest.json",
               R"({"permissions":["tabs","storage"],"host_permissions":["<all_urls>"]})");
  std::string text = TestFolder::read(testing::fixtures / "pluginkit-safari.txt");
  // The manifest is found through the path in the listing, so the fixture's placeholder, 8
  // characters long, gives way to the real temporary folder. If the fixture lost it, find would
  // give npos and replace would throw.
  text.replace(text.find("%BUNDLE%"), 8, bundle.path().string());

  const auto listings = R::safariListings(text);
  // No "+ …" line (blanks), no header without a path, no second copy of an
  // identifier, no version holding a blank.
  const std::vector<R::SafariListing> expected{
      {"com.example.blocker.extension", "2.4.1", bundle.path().string(), "Blocker Extension"},
      {"com.example.noname", "1.0", "/Applications/NoName.app/Contents/PlugIns/NoName.appex", "com.example.noname"},
  };
  // The second listing is expected with its identifier as its name.
  EXPECT_EQ(listings, expected);
  EXPECT_TRUE(R::safariListings("").empty());

  // The comparison above lets the test go on after a failure, so the size is asserted before
  // indexing. A shorter list would otherwise be read past its end.
  ASSERT_EQ(listings.size(), 2u);
  // The permissions come from Contents/Resources/manifest.json under the listing's path, with the
  // hosts after the plain ones. The state is nullopt because a listing carries none.
  EXPECT_EQ(R::safariExtension(listings[0]), (BrowserExtension{Browser::safari,
                                                               "com.example.blocker.extension",
                                                               "Blocker Extension",
                                                               "2.4.1",
                                                               std::nullopt,
                                                               {"tabs", "storage", "<all_urls>"}}));
  // A bundle without a readable manifest asks for nothing.
  EXPECT_EQ(R::safariExtension(listings[1]).permissions, std::vector<std::string>{});
}

}  // namespace
}  // namespace ombrelith::protections
