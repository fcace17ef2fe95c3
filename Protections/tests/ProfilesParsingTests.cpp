/*
 * Checks the parsers that turn the text of the macOS profiles command into configuration profiles,
 * their payloads and the enrollment state. Whole listings come from a fixture file and edge cases
 * from inline strings, and the small helpers for values, payload fields and dates are also tested
 * alone. A nullopt means that the text was not understood or held no value, which is kept apart
 * from an empty list or false.
 */
#include "Protections/ProfilesParsing.h"

#include <gtest/gtest.h>

#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::protections {
namespace {

namespace PP = ProfilesParsing;

std::string profilesFixture(const char* name) { return testing::TestFolder::read(testing::fixtures / name); }

// Core dates count from a reference point other than the Unix epoch, so the offset between the two
// is taken off a Unix time first.
core::Date profilesUnix(double seconds) { return core::dateFromReference(seconds - core::ReferenceClock::unixOffset); }

TEST(ProfilesParsingTest, AListingInProfileOrder) {
  const auto profiles = PP::configurationProfiles(profilesFixture("profiles-show.txt"));
  ASSERT_TRUE(profiles);
  // Profiles 1, 2 and 10 by number; a letter or a blank in the bracket, and
  // an identifier of "(null)", give none.
  ASSERT_EQ(profiles->size(), 3u);
  const auto& office = (*profiles)[0];
  EXPECT_EQ(office.identifier, "com.example.office");
  EXPECT_EQ(office.name, "Office Wi-Fi");
  EXPECT_EQ(office.organization, "Example Inc.");
  EXPECT_EQ(office.installed, profilesUnix(1'762'074'891));
  EXPECT_FALSE(office.installedByManagement);  // "1" is no "TRUE"
  EXPECT_TRUE(office.isInternal);
  EXPECT_TRUE(office.payloads.empty());

  const auto& filter = (*profiles)[1];
  EXPECT_EQ(filter.identifier, "com.example.filter");
  EXPECT_EQ(filter.name, std::nullopt);           // "(null)"
  EXPECT_EQ(filter.installed, std::nullopt);      // no zone offset
  EXPECT_TRUE(filter.installedByManagement);      // "true" in any case
  EXPECT_FALSE(filter.removalDisallowed);         // "YES" is no "TRUE"
  EXPECT_EQ(filter.description, "Blocks: adult sites");
  // Payloads by number; one without a type is dropped; "=" inside a value stays.
  const std::vector<core::ProfilePayload> payloads = {{"com.apple.security.root", std::nullopt},
                                                      {"com.apple.webcontent-filter", "Filter=strict"}};
  EXPECT_EQ(filter.payloads, payloads);

  EXPECT_EQ((*profiles)[2].identifier, "com.example.printers");
  EXPECT_EQ((*profiles)[2].installed, profilesUnix(1'751'351'400));
}

TEST(ProfilesParsingTest, WhatCountsAsAListing) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::size_t> profiles;
  };
  // Text is a listing when it holds the words, in either capitalisation shown, or an attribute
  // line; a payload line is not enough. Hence nullopt for text that is no listing, but 0 for a
  // listing without profiles. In the last case, if U+0085 did not end a line, the second profile
  // would be swallowed by the first one's identifier.
  const std::vector<Case> cases = {
      {"empty", "", std::nullopt},
      {"an error alone", "profiles: the command failed\n", std::nullopt},
      {"the words, no lines", "There are no Configuration Profiles installed\n", 0},
      {"an attribute line without the words", "u[1] attribute: profileIdentifier: a.b\r\n", 1},
      {"a payload line alone", "u[1] payload[1] type = x\n", std::nullopt},
      {"an attribute without its separator", "configuration profiles\nu[1] attribute: profileIdentifier\n", 0},
      {"line separators of every kind",
       "configuration profiles\u2028u[1] attribute: profileIdentifier: a\u0085u[2] attribute: profileIdentifier: b\f",
       2},
  };
  for (const auto& c : cases) {
    const auto found = PP::configurationProfiles(c.text);
    EXPECT_EQ(found ? std::optional(found->size()) : std::nullopt, c.profiles) << c.name;
  }
  // An attribute value holding ": " keeps all after the first one.
  const auto kept = PP::configurationProfiles("u[1] attribute: profileIdentifier: a\nu[1] attribute: name: A: B\n");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->at(0).name, "A: B");
}

TEST(ProfilesParsingTest, EnrollmentValuesAndDates) {
  EXPECT_EQ(PP::enrollment(profilesFixture("profiles-enrollment.txt")), (core::ManagementEnrollment{true, true}));
  // One readable line is enough, and the other flag stays nullopt. A lone value that is neither
  // yes nor no gives no result at all.
  EXPECT_EQ(PP::enrollment("MDM enrollment: No\n"), (core::ManagementEnrollment{std::nullopt, false}));
  EXPECT_EQ(PP::enrollment("Enrolled via DEP: maybe\n"), std::nullopt);
  EXPECT_EQ(PP::enrollment("nothing here"), std::nullopt);

  EXPECT_EQ(PP::cleanValue("  x\t"), "x");
  // Blanks are trimmed before the comparison, so a padded "(null)" is absent as well.
  EXPECT_EQ(PP::cleanValue(" (null) "), std::nullopt);
  EXPECT_EQ(PP::cleanValue(" \t"), std::nullopt);
  // The split is at the first " = ", so the value keeps the second one.
  EXPECT_EQ(PP::payloadField("payload[2] name = a = b"),
            (std::tuple<std::int64_t, std::string, std::optional<std::string>>{2, "name", "a = b"}));
  EXPECT_EQ(PP::payloadField("payload[z] name = a"), std::nullopt);
  EXPECT_EQ(PP::payloadField("payload[1] name"), std::nullopt);

  // The zone offset is subtracted: 12:00 at +0130 is 10:30 UTC. This day exists only in leap
  // years, which is why the same day in 2023 is refused below.
  EXPECT_EQ(PP::installationDate("2024-02-29 12:00:00 +0130"), profilesUnix(1'709'202'600));
  for (const char* bad : {"2023-02-29 12:00:00 +0000", "2025-13-01 00:00:00 +0000", "2025-01-01T00:00:00 +0000",
                          "2025-01-01 00:00:00 GMT", "2025-01-01 00:00:00 +00:00", "25-01-01 00:00:00 +0000"})
    EXPECT_EQ(PP::installationDate(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace ombrelith::protections
