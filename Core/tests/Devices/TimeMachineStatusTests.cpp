/*
 * Checks how Time Machine's property list becomes a status and when that status counts as stopped.
 * The lists come from fixture files or from a dictionary body wrapped into a complete XML
 * document, and both go through the same parse call, whose whole result is compared at once.
 * Stopping is tested on statuses built by hand with the present moment passed in, so no case
 * depends on the clock.
 */
#include <gtest/gtest.h>

#include "Core/Devices/TimeMachineStatus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace time_machine_status_tests {

// The build has to define OMBRELITH_FIXTURES_DIR; without it this does not compile.
std::string fixture(std::string_view name) {
  return testing::TestFolder::read(std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "timemachine" / name);
}

// The body goes in unescaped, so it must already be well-formed key and value elements. The XML
// declaration has to stay the very first characters of the text, as XML allows nothing before it.
std::string preferences(std::string_view dictBody) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>)") +
         std::string(dictBody) + "</dict>\n</plist>\n";
}

TEST(TimeMachineStatus, ReadsThePreferencesXMLAndBinary) {
  struct Case {
    const char* file;
    std::optional<TimeMachineStatus> expected;
  };
  const Case cases[] = {
      // Two destinations: the newest date is the second one's, and the first
      // names no volume.
      {"com.apple.TimeMachine.plist", TimeMachineStatus{true, dateFromReference(794838600), "Office Backup"}},
      // One destination whose local snapshot is newer than its backups.
      {"com.apple.TimeMachine.bplist", TimeMachineStatus{true, dateFromReference(794783700), "Backup"}},
      // A damaged file reads as no Time Machine at all.
      {"damaged.bplist", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::string bytes = fixture(c.file);
    // Without this check a missing damaged.bplist could pass its case for want of bytes rather
    // than because of the damage.
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_EQ(TimeMachineStatus::parse(bytes), c.expected) << c.file;
  }
}

TEST(TimeMachineStatus, DestinationsDatesAndNames) {
  const std::optional<Date> none;
  struct Case {
    const char* what;
    std::string body;
    std::optional<TimeMachineStatus> expected;
  };
  // No status and a status that knows nothing are different answers: without a usable list of
  // destinations the result is nullopt, while one empty dictionary gives {false, none, nullopt}.
  // The order of destinations outranks the choice of key, so the second one's VolumeName wins over
  // the third one's LastKnownVolumeName. Dates are pooled over all destinations: of 1 March, 10
  // March 12:30 and 1 January the newest wins, which is 794838600 seconds after the start of 2001.
  const Case cases[] = {
      {"no destinations", "<key>AutoBackup</key><true/>", std::nullopt},
      {"an empty list", "<key>Destinations</key><array/>", std::nullopt},
      {"destinations of another type", "<key>Destinations</key><dict/>", std::nullopt},
      {"a list not all dictionaries", "<key>Destinations</key><array><dict/><string>x</string></array>", std::nullopt},
      {"a destination without dates", "<key>Destinations</key><array><dict/></array>",
       TimeMachineStatus{false, none, std::nullopt}},
      {"names: the first destination that has one",
       "<key>Destinations</key><array><dict/><dict><key>VolumeName</key><string>Second</string></dict>"
       "<dict><key>LastKnownVolumeName</key><string>Third</string></dict></array>",
       TimeMachineStatus{false, none, "Second"}},
      {"the last known name before the volume name",
       "<key>Destinations</key><array><dict><key>VolumeName</key><string>Old</string>"
       "<key>LastKnownVolumeName</key><string>New</string></dict></array>",
       TimeMachineStatus{false, none, "New"}},
      {"AutoBackup as a number",
       "<key>AutoBackup</key><integer>1</integer><key>Destinations</key><array><dict/></array>",
       TimeMachineStatus{false, none, std::nullopt}},
      {"AutoBackup as text", "<key>AutoBackup</key><string>YES</string><key>Destinations</key><array><dict/></array>",
       TimeMachineStatus{false, none, std::nullopt}},
      {"dates over two destinations",
       "<key>AutoBackup</key><true/><key>Destinations</key><array>"
       "<dict><key>SnapshotDates</key><array><date>2026-03-01T00:00:00Z</date></array></dict>"
       "<dict><key>SnapshotDates</key><array><date>2026-03-10T12:30:00Z</date><date>2026-01-01T00:00:00Z</date>"
       "</array></dict></array>",
       TimeMachineStatus{true, dateFromReference(794838600), std::nullopt}},
      {"a list of dates holding something else is no list of dates",
       "<key>Destinations</key><array><dict><key>SnapshotDates</key><array><date>2026-03-10T12:30:00Z</date>"
       "<string>today</string></array></dict></array>",
       TimeMachineStatus{false, none, std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeMachineStatus::parse(preferences(c.body)), c.expected) << c.what;
  // Goes around preferences(), so the parser meets text with no XML in it.
  EXPECT_EQ(TimeMachineStatus::parse("not a property list"), std::nullopt);
}

TEST(TimeMachineStatus, StoppedAfterAWholeWeekWithoutABackup) {
  // Derived from the constant that hasStopped is given below, so both edges move with it if the
  // limit changes.
  const double week = TimeMachineStatus::stoppedAfterDays * 86'400;
  const Date last = dateFromReference(794838600);
  const Date exactlyAWeek = dateFromReference(794838600 + week);
  const Date aSecondShort = dateFromReference(794838600 + week - 1);
  struct Case {
    const char* what;
    TimeMachineStatus status;
    Date now;
    bool stopped;
  };
  // The limit is inclusive: an age equal to it counts as stopped, one second less does not. The
  // last case uses a moment far in the future to show that a missing date is not taken for a very
  // old one.
  const Case cases[] = {
      {"exactly seven days", {true, last, "Backup"}, exactlyAWeek, true},
      {"one second short", {true, last, "Backup"}, aSecondShort, false},
      {"automatic backups off", {false, last, "Backup"}, exactlyAWeek, false},
      {"no backup ever", {true, std::nullopt, "Backup"}, dateFromReference(1e12), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.status.hasStopped(c.now, TimeMachineStatus::stoppedAfterDays), c.stopped) << c.what;
}

}  // namespace time_machine_status_tests
}  // namespace ombrelith::core
