/*
 * Tests the volume page as a whole, built from the app's services and not from a hand-made model.
 * Each test puts its own source into the hub, builds the page on it, then refreshes and settles
 * before reading what the page shows. The source is looked up again at a refresh, so it can be
 * swapped under a living page.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Core/Records/AudioSource.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Volume/VolumeView.h"
#include "UI/Shared/Audio/AudioAppRow.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryDevices.h"

namespace ombrelith::ui {
namespace volume_view_tests {

void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Lists what it is given; fails every change with the failure it holds.
class PlayingAudio final : public core::AudioSource {
 public:
  std::vector<core::AudioClient> listed;
  core::AudioChangeFailure failure{false, "The sound server refused the change."};
  std::vector<core::AudioClient> clients() override { return listed; }
  // The failure is copied and stays in place, so volume changes go on failing until the test
  // replaces it. Mute, output and reset succeed.
  std::expected<void, core::AudioChangeFailure> setVolume(double, std::int32_t) override {
    return std::unexpected(failure);
  }
  std::expected<void, core::AudioChangeFailure> setMuted(bool, std::int32_t) override { return {}; }
  std::expected<void, core::AudioChangeFailure> setOutputDevice(const std::optional<std::string>&,
                                                                std::int32_t) override {
    return {};
  }
  std::expected<void, core::AudioChangeFailure> reset(std::int32_t) override { return {}; }
  std::expected<std::vector<core::AudioOutputDevice>, core::AudioChangeFailure> outputDevices() override {
    // An empty device list is a successful answer, not a failure.
    return std::vector<core::AudioOutputDevice>{};
  }
  void setEnabled(bool) override {}
};

core::AudioClient client(std::int32_t pid, const std::string& app) { return {pid, app, 1, false, std::nullopt, app, false}; }

class VolumeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hub = AppServices::preview(prefs);
    hub->setRunner({});
  }
  // The order matters: prefs needs the folder for its path, and the hub, built from prefs in
  // SetUp, is destroyed before both.
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> hub;
};

TEST_F(VolumeViewTest, ListsThePlayersOfTheSourceReadAnewAtEveryPass) {
  auto first = std::make_shared<PlayingAudio>();
  hub->sources().audio = first;
  VolumeView page(volumePageServices(*hub));
  page.refresh();
  settle();
  EXPECT_TRUE(page.showsEmptyText());
  EXPECT_TRUE(page.shownRows().empty());
  EXPECT_EQ(page.noticeText(), "");

  // The app swaps its source: the next pass reads the new one.
  auto second = std::make_shared<PlayingAudio>();
  second->listed = {client(40, "org.firefox"), client(41, "org.music")};
  hub->sources().audio = second;
  // The page is not rebuilt, so the two rows can only come from looking the source up again.
  page.refresh();
  settle();
  EXPECT_FALSE(page.showsEmptyText());
  EXPECT_EQ(page.shownRows().size(), 2u);
  EXPECT_EQ(page.model().source(), second);
}

TEST_F(VolumeViewTest, AFailureIsShownAsWrittenAndThePermissionNoteWinsOverIt) {
  auto audio = std::make_shared<PlayingAudio>();
  audio->listed = {client(40, "org.firefox")};
  hub->sources().audio = audio;
  VolumeView page(volumePageServices(*hub));
  page.refresh();
  settle();
  ASSERT_EQ(page.model().rows().size(), 1u);
  // The call goes through the page's own model, so the notice has to follow from the model's
  // failure.
  page.model().setVolume(0.3, page.model().rows().front());
  settle();
  EXPECT_EQ(page.noticeText(), "The sound server refused the change.");

  // The hub shares this object, so the new failure applies to the next change without a refresh.
  audio->failure = {true, "Needs permission."};
  page.model().setVolume(0.4, page.model().rows().front());
  settle();
  // The search is case-sensitive and the source's text begins with a capital "Needs", so that text
  // alone would not match: the page has to show its own note.
  EXPECT_NE(page.noticeText().toStdString().find("needs permission"), std::string::npos) << page.noticeText().toStdString();
}

}  // namespace volume_view_tests
}  // namespace ombrelith::ui
