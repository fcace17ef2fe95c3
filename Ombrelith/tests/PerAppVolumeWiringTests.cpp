/*
 * Takes one shell through the life of its live audio source: built, started, switched off and on
 * again, moved to simulated data and shut down. The test keeps its own shared pointer to the
 * source it hands to the shell, so it can query the source even after the hub has gone over to
 * another. After a preference is written, the event loop runs and the source is settled before its
 * state is read.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>

#include "Audio/PulseAudioSource.h"
#include "Ombrelith/AppShellModel.h"
#include "QuietWatching.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace per_app_volume_wiring_tests {

// The live shell as the program builds it, over a temporary folder, no bus
// and no sound server: the one live audio source follows "perAppVolume"
// from the start of the services, is the hub's audio source while live, and
// is stopped at quit.
TEST(PerAppVolumeWiring, TheLiveSourceFollowsTheSwitchAndStopsAtQuit) {
  testing::TestFolder folder;
  core::Preferences defaults(folder / "prefs.json");
  // Set before the shell exists, yet the source must still be off once the shell is built: only
  // start() may act on the switch.
  ASSERT_TRUE(defaults.setBool("perAppVolume", true));

  app::AppPipelines::Environment environment;
  auto snapshots = std::make_shared<simulated::SimulatedSnapshotSource>();
  environment.liveSource = [snapshots](auto) { return snapshots; };
  auto file = folder / "history.sqlite";
  environment.historyFile = [file] { return std::expected<std::filesystem::path, core::StoreError>(file); };
  // Nothing creates this socket in the temporary folder, so no notification server can be reached
  // through it.
  environment.notifications = alerts::DesktopNotifications::at("unix:path=" + (folder / "no-bus").string());
  environment.widgetFeed = [] { return std::unique_ptr<readouts::WidgetFeed>(); };
  // The wait ignores its duration and returns false at once, so it never holds the test up.
  environment.checkTiming = {[] { return core::WallClock::system().now(); },
                             [](core::Duration, std::stop_token) { return false; }};
  testing_support::watchNothingOfTheMachine(environment.watching, folder.path());

  audio::PulseAudioSource::Options options;
  // Every connection is refused, so isEnabled() has to tell what the switch asks for, not whether
  // a sound server answered.
  options.connect = [] {
    return std::expected<std::unique_ptr<platform::SoundServer>, platform::SoundServerError>(
        std::unexpected(platform::SoundServerError{platform::soundServerConnectionRefused}));
  };
  auto audio =
      std::make_shared<audio::PulseAudioSource>(audio::AudioSettingsStore::userDefaults(defaults), std::move(options));

  AppShellModel::Environment shellEnvironment{std::move(environment)};
  shellEnvironment.audio = audio;
  AppShellModel shell(defaults, std::move(shellEnvironment));
  EXPECT_FALSE(audio->isEnabled());
  shell.start();
  audio->settle();
  EXPECT_TRUE(audio->isEnabled());
  EXPECT_EQ(shell.hub().sources().audio, audio) << "live: the hub changes the machine's streams";

  ASSERT_TRUE(defaults.setBool("perAppVolume", false));
  QCoreApplication::processEvents();
  audio->settle();
  EXPECT_FALSE(audio->isEnabled());
  ASSERT_TRUE(defaults.setBool("perAppVolume", true));
  QCoreApplication::processEvents();
  audio->settle();
  EXPECT_TRUE(audio->isEnabled());

  // From here the hub's source and the one held by the test are different objects.
  shell.model()->setSimulated(true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(std::dynamic_pointer_cast<simulated::SimulatedAudioSource>(shell.hub().sources().audio))
      << "the demonstration keeps its simulated players";
  audio->settle();
  EXPECT_TRUE(audio->isEnabled()) << "the live source still follows the switch";

  // The flag is checked with no event loop run in between, so shutdown must call back before it
  // returns.
  bool done = false;
  shell.shutdown([&done] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(audio->isEnabled());
}

}  // namespace per_app_volume_wiring_tests
}  // namespace ombrelith::shell
