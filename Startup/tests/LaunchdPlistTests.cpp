/*
 * Feeds small property lists to LaunchdPlist::parse and checks the typed fields it returns, along
 * with the program, arguments and schedule derived from them. Tests pass a fragment of dictionary
 * keys to launchdRead, which wraps it with launchdXml and parses the result. The test of refused
 * input calls parse directly, because launchdRead treats a failed parse as a test failure.
 */
#include <gtest/gtest.h>

#include <string>

#include "Startup/StartupItem.h"

namespace ombrelith::startup {
namespace launchd_plist_tests {

// The body goes in unescaped, so it has to be well-formed key and value elements already.
std::string launchdXml(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + std::string(body) +
         "</dict></plist>";
}

// A failed parse is recorded along with its body, and an empty plist is returned so the caller can
// carry on. Expectations of absent values would still hold on that empty plist; the recorded
// failure is what makes the test fail.
LaunchdPlist launchdRead(std::string_view body) {
  auto parsed = LaunchdPlist::parse(launchdXml(body));
  EXPECT_TRUE(parsed.has_value()) << body;
  return parsed.value_or(LaunchdPlist{});
}

TEST(LaunchdPlistReading, LabelsAreNonBlankButUntrimmed) {
  EXPECT_EQ(launchdRead("<key>Label</key><string>   </string>").label, std::nullopt);
  EXPECT_EQ(launchdRead("<key>Label</key><string> a </string>").label, " a ");
  // A lone newline is kept, unlike the three spaces above, so it does not count as blank.
  EXPECT_EQ(launchdRead("<key>Label</key><string>\n</string>").label, "\n");
  EXPECT_EQ(launchdRead("<key>Label</key><integer>3</integer>").label, std::nullopt);
}

TEST(LaunchdPlistReading, WrongTypesCountAsAbsent) {
  const auto p = launchdRead(
      "<key>ProgramArguments</key><array><string>/bin/tool</string><integer>5</integer><string>-v</string></array>"
      "<key>RunAtLoad</key><integer>1</integer><key>Disabled</key><false/>"
      "<key>KeepAlive</key><dict><key>SuccessfulExit</key><false/><key>Crashed</key><true/></dict>"
      "<key>StartInterval</key><real>90.5</real>"
      "<key>AssociatedBundleIdentifiers</key><string>com.vendor.app</string>"
      "<key>WatchPaths</key><array/><key>Sockets</key><string>x</string>");
  // The integer 5 is dropped on its own; the strings around it survive in their order.
  EXPECT_EQ(p.programArguments, (std::vector<std::string>{"/bin/tool", "-v"}));
  EXPECT_FALSE(p.runAtLoad);
  EXPECT_FALSE(p.disabled);
  // A condition counts by its key, whatever its boolean: SuccessfulExit is false here and is still
  // kept.
  EXPECT_EQ(p.keepAlive, KeepAlive::conditions({"Crashed", "SuccessfulExit"}));
  EXPECT_EQ(p.startInterval, 90);
  EXPECT_EQ(p.associatedBundleIdentifiers, std::vector<std::string>{"com.vendor.app"});
  // Presence alone makes a trigger, so an empty WatchPaths array and a Sockets value of the wrong
  // type both count.
  EXPECT_EQ(p.onDemandTriggers, (std::vector<std::string>{"Sockets", "WatchPaths"}));
  EXPECT_EQ(p.launchArguments(), std::vector<std::string>{"-v"});
  EXPECT_EQ(p.effectiveProgram(), "/bin/tool");
}

TEST(LaunchdPlistReading, IntervalsAndKeepAliveEdges) {
  struct Case {
    const char* body;
    std::optional<std::int64_t> interval;
    KeepAlive keepAlive;
  };
  // Zero and negative intervals are dropped. 1e300 is far above what 64 bits hold and ends at the
  // maximum; a plain cast of such a double would be undefined behaviour. An empty KeepAlive
  // dictionary reads as off, just like the integer 1.
  const Case cases[] = {
      {"<key>StartInterval</key><integer>0</integer>", std::nullopt, KeepAlive::off()},
      {"<key>StartInterval</key><integer>-5</integer>", std::nullopt, KeepAlive::off()},
      {"<key>StartInterval</key><true/><key>KeepAlive</key><dict/>", std::nullopt, KeepAlive::off()},
      {"<key>StartInterval</key><real>1e300</real><key>KeepAlive</key><integer>1</integer>",
       std::numeric_limits<std::int64_t>::max(), KeepAlive::off()},
      {"<key>KeepAlive</key><true/>", std::nullopt, KeepAlive::always()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const auto p = launchdRead(c.body);
    EXPECT_EQ(p.startInterval, c.interval);
    EXPECT_EQ(p.keepAlive, c.keepAlive);
  }
}

TEST(LaunchdPlistReading, CalendarEntries) {
  // An empty dictionary is one entry with no field set, which differs from having no entries.
  EXPECT_EQ(launchdRead("<key>StartCalendarInterval</key><dict/>").calendarIntervals,
            std::vector<CalendarInterval>{CalendarInterval{}});
  const auto p = launchdRead(
      "<key>StartCalendarInterval</key><array><dict><key>Hour</key><integer>3</integer></dict>"
      "<string>x</string><dict><key>Minute</key><integer>30</integer></dict></array>");
  // Stops the test here if the size is wrong, since the indexing below would run past the end.
  ASSERT_EQ(p.calendarIntervals.size(), 2u);
  EXPECT_EQ(p.calendarIntervals[0].hour, 3);
  EXPECT_EQ(p.calendarIntervals[1].minute, 30);
}

TEST(LaunchdPlistReading, SchedulesFollowTheirOrder) {
  // KeepAlive outranks both the interval and RunAtLoad.
  EXPECT_EQ(launchdRead("<key>KeepAlive</key><true/><key>StartInterval</key><integer>60</integer>"
                        "<key>RunAtLoad</key><true/>")
                .startupSchedule(),
            StartupSchedule::alwaysRunning(false));
  // The zero interval was already dropped while reading, so RunAtLoad decides.
  EXPECT_EQ(launchdRead("<key>StartInterval</key><integer>0</integer><key>RunAtLoad</key><true/>").startupSchedule(),
            StartupSchedule::atLoad());
  EXPECT_EQ(launchdRead("<key>StartInterval</key><integer>60</integer>").startupSchedule(),
            StartupSchedule::interval(60, false));
  EXPECT_EQ(launchdRead("<key>Sockets</key><dict/>").startupSchedule(), StartupSchedule::onDemand());
}

TEST(LaunchdPlistReading, ProgramsAndEmptyValue) {
  const auto blank = launchdRead("<key>ProgramArguments</key><array><string>  </string></array>");
  EXPECT_EQ(blank.effectiveProgram(), std::nullopt);
  EXPECT_TRUE(blank.launchArguments().empty());
  EXPECT_EQ(launchdRead("<key>Unknown</key><string>x</string>"), LaunchdPlist{});
}

TEST(LaunchdPlistReading, RefusesWhatIsNoDictionary) {
  EXPECT_EQ(LaunchdPlist::parse("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>").error(),
            LaunchdPlist::ParseError::notADictionary);
  EXPECT_FALSE(LaunchdPlist::parse("not a plist").has_value());
  EXPECT_FALSE(LaunchdPlist::parse("").has_value());
}

}  // namespace launchd_plist_tests
}  // namespace ombrelith::startup
