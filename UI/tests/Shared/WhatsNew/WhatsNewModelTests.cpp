/*
 * Checks how release notes are cut into bullets and when a launch offers them. The model compares
 * the running version with the one stored in the preferences, looks for a notes file of that
 * version, and records the current version whatever the outcome.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"

namespace ombrelith::ui {
namespace whats_new_model_tests {

TEST(WhatsNewBullets, OnlyLinesStartingWithHyphenSpaceCount) {
  // The space after the hyphen is required and nothing may precede it. Surrounding blanks are
  // trimmed, a bullet left empty by that is dropped, and Markdown inside a bullet is kept as
  // written.
  const std::string text =
      "# Ombrelith 2.0\n"
      "- First note  \n"
      "-\tNot a note: no space\n"
      "  - Indented\n"
      "* Star\n"
      "1. Number\n"
      "- \t \n"
      "-  **Bold** and [a link](https://example.org)\t\n"
      "\n"
      "- Last line without newline";
  EXPECT_EQ(WhatsNewModel::bullets(text),
            (std::vector<std::string>{"First note", "**Bold** and [a link](https://example.org)",
                                      "Last line without newline"}));
  EXPECT_TRUE(WhatsNewModel::bullets("").empty());
}

TEST(WhatsNewModelStartup, OffersNotesOnlyWhenTheVersionChanged) {
  testing::TestFolder folder;
  folder.write("releases/2.0.md", "- New\n");
  folder.write("releases/3.0.md", "no bullets here\n");
  // The byte 0xff cannot occur in UTF-8, so this file has a bullet but is still not offered.
  folder.write("releases/4.0.md", std::string("- bad \xff utf-8\n"));
  struct Case {
    std::optional<std::string> lastSeen;
    bool onboarded;
    std::string current;
    bool offered;
  };
  // The last path would lead to the existing 2.0 notes, so its refusal comes from the version
  // text, not from a missing file.
  const std::vector<Case> cases{
      {std::nullopt, false, "2.0", false},  // a first launch offers nothing
      {std::nullopt, true, "2.0", true},    // onboarded before the version was recorded
      {"1.0", false, "2.0", true},         {"2.0", false, "2.0", false}, {"1.0", false, "3.0", false},
      {"1.0", false, "4.0", false},        {"1.0", false, "9.9", false}, {"1.0", false, "../releases/2.0", false},
  };
  for (const auto& c : cases) {
    // Each case needs its own preferences, since building the model overwrites the last seen
    // version.
    testing::TestFolder own;
    core::Preferences prefs(own / "preferences.json");
    if (c.lastSeen) {
      ASSERT_TRUE(prefs.setText(WhatsNewModel::lastSeenVersionKey, *c.lastSeen));
    }
    ASSERT_TRUE(prefs.setBool(PreferenceKey::hasCompletedOnboarding, c.onboarded));
    WhatsNewModel model(c.current, prefs, folder / "releases");
    EXPECT_EQ(model.pendingVersion().has_value(), c.offered) << c.current;
    EXPECT_FALSE(model.isPresented());
    // Recorded even when nothing was offered, so the same version is not considered again at the
    // next launch.
    EXPECT_EQ(*prefs.text(WhatsNewModel::lastSeenVersionKey), c.current);
    if (c.offered) {
      model.setPresented(true);
      model.dismiss();
      EXPECT_FALSE(model.isPresented() || model.pendingVersion());
    }
  }
}

}  // namespace whats_new_model_tests
}  // namespace ombrelith::ui
