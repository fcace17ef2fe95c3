/*
 * Checks how an app identity becomes an entry in the list of recorded apps, and that comparing two
 * entries takes all their fields into account.
 */
#include <gtest/gtest.h>

#include "Core/Records/RecordedApps.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace recorded_apps_tests {

TEST(RecordedApps, OnlyIdentitiesWithABundleIdentifierAreListed) {
  using Kind = AppIdentity::Kind;
  struct Case {
    AppIdentity identity;
    std::optional<RecordedApp> expected;
  };
  // Name and bundle identifier are carried over unchanged. The flag is true for Kind::app alone,
  // so a terminal or a helper with an identifier is still listed, but with false.
  const Case cases[] = {
      {{"com.example.editor", "Editor", "com.example.editor", "editor", Kind::app},
       RecordedApp{"Editor", "com.example.editor", true}},
      {{"org.gnome.Terminal", "Terminal", "org.gnome.Terminal", "terminal", Kind::terminal},
       RecordedApp{"Terminal", "org.gnome.Terminal", false}},
      {{"other:helper", "helper", "com.example.helper", "other", Kind::other},
       RecordedApp{"helper", "com.example.helper", false}},
      {{"com.example.blank", "Blank", "", "blank", Kind::app}, std::nullopt},
      {{"other:make", "make", std::nullopt, "other", Kind::other}, std::nullopt},
      {AppIdentity::system(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordedApp::from(c.identity), c.expected) << c.identity.id;
}

TEST(RecordedApps, EqualityCoversEveryField) {
  RecordedApp a{"Editor", "com.example.editor", true};
  auto b = a;
  // The shared helper covers the fields generically; the lines below repeat the check by hand for
  // the flag.
  testing::expectEveryFieldCounts(a);
  b.isApp = false;
  EXPECT_NE(a, b);
}

}  // namespace recorded_apps_tests
}  // namespace ombrelith::core
