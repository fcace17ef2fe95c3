/*
 * Checks how configuration profiles are put into words and when their card appears. The text
 * functions run on hand-built values; the card sits on a model that gets its source only later,
 * and its texts are read once events have settled.
 */
#include "UI/Pages/Security/ProfilesCard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>

#include "Simulated/SimulatedSecurity.h"
#include "UI/Pages/Security/ProfilesModel.h"

namespace ombrelith::ui {
namespace profiles_card_tests {

// Handling one event can post another that waits for a later round, so a single pass might stop
// halfway.
void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

bool hasText(const std::vector<std::string>& texts, const std::string& part) {
  return std::ranges::any_of(texts, [&](const auto& text) { return text.find(part) != std::string::npos; });
}

TEST(ProfilesTexts, KindsOfSettingOnceEachAndWhoPutItThere) {
  core::ConfigurationProfile profile;
  profile.identifier = "org.example.p";
  // Five payloads make three entries: both certificate kinds share one wording, the repeated
  // custom one counts once, and a name without a wording appears as it is.
  profile.payloads = {{"com.apple.security.pem", std::nullopt},
                      {"com.apple.security.root", std::nullopt},
                      {"com.apple.wifi.managed", std::nullopt},
                      {"org.example.custom", std::nullopt},
                      {"org.example.custom", std::nullopt}};
  EXPECT_EQ(ProfilesTexts::changes(profile), "What it changes: trusted certificates, Wi-Fi networks, and org.example.custom");
  // Another system's rule names read as the jobs they do.
  EXPECT_EQ(ProfilesTexts::payloadWords("com.apple.systempolicy.control"), "which apps may open");
  EXPECT_EQ(ProfilesTexts::payloadWords("com.apple.MCX.FileVault2"), "disk encryption");
  profile.payloads.clear();
  EXPECT_EQ(ProfilesTexts::changes(profile), "The profile doesn't say what it changes.");

  EXPECT_EQ(ProfilesTexts::origin(profile), "Installed by hand or by an installer. It doesn't say who made it.");
  profile.installedByManagement = true;
  profile.organization = "Example Inc.";
  EXPECT_EQ(ProfilesTexts::origin(profile), "Installed by device management, for Example Inc..");

  // An unknown answer gives no text at all, while a known no gets its sentence.
  EXPECT_EQ(ProfilesTexts::enrollment(core::ManagementEnrollment{true, std::nullopt}), "");
  EXPECT_EQ(ProfilesTexts::enrollment(core::ManagementEnrollment{std::nullopt, false}),
            "This computer isn't enrolled in device management.");
}

TEST(ProfilesCard, ShownOnlyWithASourceAndReadWhenShown) {
  ProfilesModel model(nullptr);
  ProfilesCard card(model, {});
  card.show();
  settle();
  // No reader on this system: the card stays out of the page.
  EXPECT_TRUE(card.isHidden());

  // There is no second show(): taking the source must by itself bring the card back and start the
  // read.
  model.useSource(std::make_shared<simulated::SimulatedProfiles>());
  settle();
  EXPECT_FALSE(card.isHidden());
  EXPECT_TRUE(model.loaded());
  const auto texts = card.texts();
  EXPECT_TRUE(hasText(texts, "Configuration profiles"));
  EXPECT_TRUE(hasText(texts, "This computer isn't enrolled in device management."));
  EXPECT_TRUE(hasText(texts, "Office Wi-Fi"));
  EXPECT_TRUE(hasText(texts, "You can't remove this one yourself."));
  for (const auto& text : texts) {
    EXPECT_EQ(text.find("macOS"), std::string::npos) << text;
    EXPECT_EQ(text.find("Mac "), std::string::npos) << text;
  }
}

}  // namespace profiles_card_tests
}  // namespace ombrelith::ui
