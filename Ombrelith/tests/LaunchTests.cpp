/*
 * Checks what happens between a command line and a running app: how arguments and environment
 * become launch options, when the launch stays hidden, how one launch's folder and arguments are
 * packed into bytes and read back, how an openable becomes a local path, and what the shortcut
 * phrases say. The tests share no state. Environment values come from an in-memory lookup and
 * preferences from a file in a temporary folder, so the options and hidden-launch cases don't
 * depend on the variables or settings of the machine running them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Core/Foundation/Preferences.h"
#include "Ombrelith/AppDelegate.h"
#include "Ombrelith/HandOff.h"
#include "Ombrelith/LaunchOptions.h"
#include "Ombrelith/ShortcutPhrases.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace launch_tests {

// The lambda owns the map, so the lookup stays valid after this call returns. A missing key gives
// nullopt while a key with an empty value gives an empty string; the test host case below relies
// on that difference.
core::EnvironmentLookup launchEnvironment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view key) -> std::optional<std::string> {
    const auto it = values.find(std::string(key));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(LaunchOptions, ReadsModesFlagsAndOpenables) {
  const auto none = launchEnvironment({});
  {
    const std::vector<std::string> args{"ombrelith://control/your-day?token=T", "--background", "a.ombrelithreport"};
    const auto options = LaunchOptions::parse(args, none);
    EXPECT_EQ(options.mode, LaunchOptions::Mode::app);
    EXPECT_TRUE(options.background);
    // Openables keep their command-line order, with the flag that stood between them taken out.
    EXPECT_EQ(options.openables,
              (std::vector<std::string>{"ombrelith://control/your-day?token=T", "a.ombrelithreport"}));
  }
  {
    // A "-key value" pair is a preference for this run, not a file to open.
    const std::vector<std::string> args{"-simulatedData", "true", "a.ombrelithreport", "--background"};
    const auto options = LaunchOptions::parse(args, none);
    // The pair takes exactly two arguments: neither "-simulatedData" nor "true" is left as an
    // openable, and parsing resumes at the report and the flag after it.
    EXPECT_EQ(options.openables, (std::vector<std::string>{"a.ombrelithreport"}));
    EXPECT_TRUE(options.background);
  }
  {
    // The panel's command is a flag, never a file to open.
    const std::vector<std::string> args{"--quick-search"};
    const auto options = LaunchOptions::parse(args, none);
    EXPECT_TRUE(options.quickSearch);
    EXPECT_TRUE(options.openables.empty());
    EXPECT_FALSE(LaunchOptions::parse(std::vector<std::string>{"--background"}, none).quickSearch);
  }
  {
    // Whole and case-sensitive only.
    const std::vector<std::string> args{"--background=1", "--Background"};
    // Both near misses go in together, so accepting either one would turn the flag on and fail
    // here.
    EXPECT_FALSE(LaunchOptions::parse(args, none).background);
  }
  {
    // Everything after the intent's name belongs to the intent.
    const std::vector<std::string> args{"--intent", "top-apps", "memory", "--background"};
    const auto options = LaunchOptions::parse(args, none);
    EXPECT_EQ(options.mode, LaunchOptions::Mode::intent);
    EXPECT_EQ(options.intentName, "top-apps");
    EXPECT_EQ(options.intentArguments, (std::vector<std::string>{"memory", "--background"}));
    EXPECT_FALSE(options.background);
  }
  // The test host's variable selects the host even when empty.
  EXPECT_EQ(LaunchOptions::parse({}, launchEnvironment({{"XCTestConfigurationFilePath", ""}})).mode,
            LaunchOptions::Mode::testHost);
  EXPECT_EQ(LaunchOptions::parse({}, none).mode, LaunchOptions::Mode::app);
}

// The flag hides the window whatever is stored. Without it only a stored JSON false does; a
// missing key, true, or the text "false" leaves it shown.
TEST(LaunchOptions, HiddenFromTheFlagThenTheBooleanPreference) {
  struct Case {
    const char* name;
    bool background;
    std::optional<std::string> storedJSON;  // the value under showsWindowAtLaunch
    bool hidden;
  };
  const Case cases[] = {
      {"absent", false, std::nullopt, false}, {"false", false, "false", true},         {"true", false, "true", false},
      {"a text", false, "\"false\"", false},  {"flag beats true", true, "true", true},
  };
  for (const auto& c : cases) {
    testing::TestFolder folder;
    // The stored value is pasted in as raw JSON, so its quotes decide between a boolean and a
    // text. With nullopt the file still exists but holds an empty object.
    const auto file = folder.write(
        "preferences.json", c.storedJSON ? "{\"showsWindowAtLaunch\":" + *c.storedJSON + "}" : std::string("{}"));
    core::Preferences defaults(file);
    LaunchOptions options;
    options.background = c.background;
    EXPECT_EQ(launchesHidden(options, defaults), c.hidden) << c.name;
  }
}

TEST(HandOff, RoundTripsAndRefusesMalformedBytes) {
  // The empty argument in the middle must survive: each field ends in a NUL, so an empty one is
  // still a field.
  const HandOff handOff{"/home/ada", {"ombrelith://control/your-day?token=T", "", "report.ombrelithreport"}};
  const auto bytes = handOff.encoded();
  ASSERT_TRUE(bytes);
  const auto reading = HandOffReading::read(*bytes);
  ASSERT_EQ(reading.status, HandOffReading::Status::complete);
  EXPECT_EQ(*reading.handOff, handOff);
  // Arriving piece by piece, it stays incomplete until the last byte.
  for (std::size_t cut = 0; cut < bytes->size(); ++cut)
    EXPECT_EQ(HandOffReading::read(std::string_view(*bytes).substr(0, cut)).status, HandOffReading::Status::incomplete)
        << cut;

  using Status = HandOffReading::Status;
  using namespace std::string_literals;  // the payloads hold NULs
  // After the magic come the payload's length in decimal, a newline, and NUL-terminated fields,
  // the folder first. "2" covers "/" and its NUL; "3" adds an "x" with no NUL, so that payload is
  // whole but malformed. Refusal need not wait for the payload: the oversized length is invalid
  // with nothing after it.
  const std::pair<std::string, Status> cases[] = {
      {"GET / HTTP/1.1\r\n", Status::invalid},
      {std::string(HandOff::magic) + "x\n", Status::invalid},
      {std::string(HandOff::magic) + "05\n/\0x\0"s, Status::invalid},  // a leading zero
      {std::string(HandOff::magic) + "99999999\n", Status::invalid},   // over the limit
      {std::string(HandOff::magic) + "3\n/\0x"s, Status::invalid},     // last field unterminated
      {*bytes + "more", Status::invalid},                              // bytes after the payload
      {std::string(HandOff::magic) + "2\n/\0"s, Status::complete},     // a reopen: no arguments
  };
  for (const auto& [input, status] : cases) EXPECT_EQ(HandOffReading::read(input).status, status) << input;

  // One argument over the limit, so encoding yields nothing instead of a truncated hand-off.
  HandOff tooMany{"/", std::vector<std::string>(HandOff::mostArguments + 1, "x")};
  EXPECT_FALSE(tooMany.encoded());
}

// A file URL counts as local only with an empty host or localhost, and its percent escapes are
// decoded. Plain names are joined to the given folder.
TEST(LocalPath, FileURLsAndPlainNames) {
  const std::filesystem::path here = "/home/ada";
  EXPECT_EQ(localPathOf("file:///tmp/old%20laptop.ombrelithreport", here), "/tmp/old laptop.ombrelithreport");
  EXPECT_EQ(localPathOf("file://localhost/tmp/a", here), "/tmp/a");
  EXPECT_EQ(localPathOf("report.ombrelithreport", here), "/home/ada/report.ombrelithreport");
  // The colon comes after a slash, so it doesn't mark a URL scheme. The "./" is kept, not
  // normalised away.
  EXPECT_EQ(localPathOf("./a:b", here), "/home/ada/./a:b");
  EXPECT_FALSE(localPathOf("file://elsewhere/tmp/a", here));
  EXPECT_FALSE(localPathOf("ombrelith://control/your-day", here));
  EXPECT_FALSE(localPathOf("https://example.com/a.ombrelithreport", here));
  // "%00" would decode to a NUL, which ends a path early in C calls, so the whole URL is refused.
  EXPECT_FALSE(localPathOf("file:///tmp/a%00b", here));
}

TEST(ShortcutPhrases, EightShortcutsOneForEachIntentInOrder) {
  const auto shortcuts = appShortcuts();
  ASSERT_EQ(shortcuts.size(), 8u);
  std::set<IntentKind> seen;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    EXPECT_EQ(shortcuts[i].intent, intentInfos[i].kind);
    seen.insert(shortcuts[i].intent);
    for (const auto& phrase : shortcuts[i].phrases) {
      // The application's name ends every phrase.
      ASSERT_GT(phrase.count, 0u);
      // The count was asserted above zero first, since count - 1 on an empty phrase would index
      // outside its pieces.
      EXPECT_TRUE(phrase.pieces[phrase.count - 1].isToken);
      EXPECT_EQ(phrase.pieces[phrase.count - 1].token, ShortcutPhrase::Token::appName);
    }
  }
  // Eight distinct kinds among eight shortcuts means no intent appears twice.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(shortcuts[4].phrases[2].spelled(), "How was <day> in Ombrelith");
  EXPECT_EQ(shortcuts[1].phrases[2].spelled(), "Top apps by <metric> in Ombrelith");
  EXPECT_EQ(shortcuts[0].phrases[0].spelled(), "How's my computer doing in Ombrelith");
}

}  // namespace launch_tests
}  // namespace ombrelith::shell
