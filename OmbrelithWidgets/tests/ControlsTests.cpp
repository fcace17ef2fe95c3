/*
 * Checks how the widgets' controls read the app's controls file and turn it into links for the
 * app. Each test writes the file into a GroupFolder of its own, runs the actions against a
 * FakeApp, and compares the links recorded there or the error text returned.
 */
#include <gtest/gtest.h>

#include "OmbrelithWidgets/Controls.h"
#include "WidgetFixture.h"

namespace ombrelith::widgets {
namespace {

using test::FakeApp;
using test::GroupFolder;

// The one message for every case where the controls file gives no usable token and state.
constexpr std::string_view notReady = "Open Ombrelith once, then try again.";

TEST(ControlsFile, WithoutAUsableFileNothingIsHandedOver) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> files{
      {"absent", std::nullopt},
      {"invalid JSON", std::string("{\"token\":")},
      {"no token", std::string(R"({"stayAwake":true})")},
      {"no state", std::string(R"({"token":"T"})")},
  };
  // A new folder and a new FakeApp for each case, so nothing left by one file can make the next
  // one pass.
  for (const auto& [name, bytes] : files) {
    GroupFolder group;
    if (bytes) group.writeControls(*bytes);
    const auto setup = group.setup();
    EXPECT_FALSE(ControlsFile::state(setup)) << name;
    EXPECT_FALSE(StayAwakeValue::currentValue(setup)) << name;
    FakeApp app;
    EXPECT_EQ(performStayAwake(true, setup, app).error().text, notReady) << name;
    EXPECT_EQ(performCleanKeyboard(setup, app).error().text, notReady) << name;
    // The action must fail before it reaches the app: an error text alone would not prove that no
    // link was opened.
    EXPECT_TRUE(app.opened.empty()) << name;
    EXPECT_EQ(StayAwakeProvider(setup).snapshot({}).isOn, std::nullopt) << name;
  }
  // A build without a team identifier reads no file, even a good one.
  GroupFolder group;
  // The file is complete here, so only the empty or absent identifier can be the cause of the
  // missing state.
  group.writeControls(R"({"token":"T","stayAwake":true})");
  EXPECT_FALSE(ControlsFile::state(group.setup(std::string())));
  EXPECT_FALSE(StayAwakeValue::currentValue(group.setup(std::nullopt)));
}

TEST(ControlsFile, IntentsHandTheAppItsOwnTokenInEveryLink) {
  GroupFolder group;
  group.writeControls(R"({"token":"0A1B-C2","stayAwake":true})");
  const auto setup = group.setup();
  EXPECT_TRUE(StayAwakeValue::currentValue(setup));
  EXPECT_FALSE(StayAwakeValue::previewValue);
  FakeApp app;
  ASSERT_TRUE(performStayAwake(true, setup, app));
  ASSERT_TRUE(performStayAwake(false, setup, app));
  ASSERT_TRUE(performCleanKeyboard(setup, app));
  ASSERT_TRUE(performYourDay(setup, app));
  // In call order, with the token copied unchanged from the file; the wanted state travels as on=1
  // or on=0.
  EXPECT_EQ(app.opened, (std::vector<std::string>{
                            "ombrelith://control/stay-awake?on=1&token=0A1B-C2",
                            "ombrelith://control/stay-awake?on=0&token=0A1B-C2",
                            "ombrelith://control/clean-keyboard?token=0A1B-C2",
                            "ombrelith://control/your-day?token=0A1B-C2",
                        }));
}

TEST(ControlsFile, AnAppThatCannotBeReachedShowsWhy) {
  GroupFolder group;
  group.writeControls(R"({"token":"T","stayAwake":false})");
  FakeApp app;
  // The file is usable, so the call gets as far as the app, and the app's own reason must come
  // back instead of the notReady text.
  app.failure = "Ombrelith could not be reached.";
  EXPECT_EQ(performStayAwake(true, group.setup(), app).error().text, "Ombrelith could not be reached.");
}

TEST(StayAwakeProvider, EntriesFollowTheFileButThePlaceholderIsOff) {
  GroupFolder group;
  group.writeControls(R"({"token":"T","stayAwake":true})");
  const StayAwakeProvider provider(group.setup());
  const auto now = core::dateFromReference(1000);
  // The file says on at this point, so an off placeholder shows that it does not come from the
  // file.
  EXPECT_EQ(provider.placeholder(now), (StayAwakeEntry{now, false}));
  EXPECT_EQ(provider.snapshot(now), (StayAwakeEntry{now, true}));
  EXPECT_EQ(provider.timeline(now), (std::vector<StayAwakeEntry>{{now, true}}));
  // Rewritten under the same provider: the next snapshot must read the file again instead of
  // keeping the first value.
  group.writeControls(R"({"token":"T","stayAwake":false})");
  EXPECT_EQ(provider.snapshot(now).isOn, std::optional(false));
}

}  // namespace
}  // namespace ombrelith::widgets
