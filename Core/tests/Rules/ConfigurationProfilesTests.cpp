/*
 * Checks how a configuration profile's origin follows from its management flag, identifier,
 * internal flag and organisation, and how whole readings compare. A builder fills in those four
 * inputs, a table pairs combinations of them with the expected origin, and a second test covers
 * equality and hashing.
 */
#include <gtest/gtest.h>

#include "Core/Rules/ConfigurationProfiles.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace configuration_profiles_tests {

using P = ConfigurationProfile;

P profile(std::string identifier, std::optional<std::string> organization, bool managed, bool internal) {
  P p;
  p.identifier = std::move(identifier);
  p.organization = std::move(organization);
  p.installedByManagement = managed;
  p.isInternal = internal;
  return p;
}

TEST(ConfigurationProfiles, OriginTable) {
  struct Case {
    const char* name;
    P profile;
    P::Origin origin;
  };
  // The rows fix an order of precedence. Management wins even over an identifier that would
  // otherwise mean screen time, and screen time wins over a given organisation such as "Family".
  // The com.apple.mdm.thing rows show that the prefix gives MacOS only with the internal flag set;
  // without it the organisation decides, and an empty organisation still counts as a name.
  const Case cases[] = {
      {"managed, no organisation", profile("com.corp.wifi", std::nullopt, true, false), P::Management{std::nullopt}},
      {"management wins", profile("com.apple.ManagedSettings.x", "Corp", true, true), P::Management{"Corp"}},
      {"screen time", profile("com.apple.ManagedSettings.family", "Family", false, true), P::ScreenTime{}},
      {"system", profile("com.apple.mdm.thing", std::nullopt, false, true), P::MacOS{}},
      {"not internal", profile("com.apple.mdm.thing", "Apple", false, false), P::Named{"Apple"}},
      {"not internal, unnamed", profile("com.apple.mdm.thing", std::nullopt, false, false), P::Unnamed{}},
      {"prefix is case-sensitive", profile("COM.APPLE.thing", std::nullopt, false, true), P::Unnamed{}},
      {"empty organisation", profile("org.example.vpn", "", false, false), P::Named{""}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.profile.origin(), c.origin) << c.name;
  EXPECT_EQ(profile("x", std::nullopt, false, false).id(), "x");
}

TEST(ConfigurationProfiles, ReadingsCompareInOrder) {
  const auto a = profile("a", std::nullopt, false, false);
  const auto b = profile("b", std::nullopt, false, false);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_NE((ProfilesReading{{a, b}, std::nullopt}), (ProfilesReading{{b, a}, std::nullopt}));
  EXPECT_EQ((ProfilesReading{{a, b}, ManagementEnrollment{true, std::nullopt}}),
            (ProfilesReading{{a, b}, ManagementEnrollment{true, std::nullopt}}));
  testing::expectEveryFieldCounts(ProfilesReading{{a}, ManagementEnrollment{true, std::nullopt}});
  EXPECT_NE(std::hash<P::Origin>{}(P::Named{"x"}), std::hash<P::Origin>{}(P::Unnamed{}));
}

}  // namespace configuration_profiles_tests
}  // namespace ombrelith::core
