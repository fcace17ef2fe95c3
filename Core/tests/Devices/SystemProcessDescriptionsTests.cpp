#include <gtest/gtest.h>

#include "Core/Devices/SystemProcessDescriptions.h"

namespace ombrelith::core {
namespace system_process_descriptions_tests {

TEST(SystemProcesses, DescribesTheWellKnownOnes) {
  struct Case {
    const char* name;
    std::optional<std::string> description;
  };
  const Case cases[] = {
      {"mdworker_shared", "Spotlight indexing"},
      {"WindowServer", "Drawing everything on screen"},
      {"windowserver", std::nullopt},
      {"XprotectService", "Checking apps and downloads are safe"},
      {"XProtectPluginService", "Checking apps and downloads are safe"},
      {"XProtectService", std::nullopt},
      {"kernel_task", "The system core; also holds the processor back to keep the computer cool"},
      {"com.apple.WebKit.WebContent", "A web page in Safari or an app"},
      {"com.apple.WebKit.WebContent.2", "A web page in Safari or an app"},
      {"com.apple.WebKit.GPU", "Graphics for web pages"},
      {"spotlightknowledged-helper", "Spotlight learning what's in your files"},
      {"mediaanalysisd.service", "Photos analyzing your library"},
      {"mediaanalysisd-", "Photos analyzing your library"},
      // Only the three families take suffixes.
      {"mdworker2", std::nullopt},
      {"powerd_helper", std::nullopt},
      {"launchd.development", std::nullopt},
      {"mediaanalysisdx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemProcesses::describe(c.name), c.description) << c.name;
}

// The processes a Linux desktop runs, by the names the app shows for them.
TEST(SystemProcesses, DescribesTheLinuxDesktopsOwn) {
  struct Case {
    const char* name;
    std::optional<std::string> description;
  };
  const Case cases[] = {
      {"systemd", "Starts and watches every other process"},
      {"systemd-journald", "Writing the system log"},
      {"Xwayland", "Drawing everything on screen"},
      {"gnome-shell", "Drawing everything on screen"},
      {"tracker-miner-fs-3", "File search indexing"},
      {"localsearch-3", "File search indexing"},
      {"baloo_file", "File search indexing"},
      {"pipewire", "Sound"},
      {"unattended-upgr", "Checking for or downloading updates"},  // a script: the kernel's cut name
      {"xdg-desktop-portal", "Lets apps open files, share the screen and ask for permissions"},
      {"xdg-desktop-portal-gnome", "Lets apps open files, share the screen and ask for permissions"},
      {"gvfsd-trash", "Network and trash folders in Files"},
      {"gdm3", "The login screen"},
      {"networkmanager", std::nullopt},
      {"systemd-journal", std::nullopt},  // never shown: the name is rebuilt from the program's
  };
  for (const auto& c : cases) EXPECT_EQ(SystemProcesses::describe(c.name), c.description) << c.name;
}

}  // namespace system_process_descriptions_tests
}  // namespace ombrelith::core
