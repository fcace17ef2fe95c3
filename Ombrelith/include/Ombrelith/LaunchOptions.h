#pragma once

// How the program was asked to run, read once from its arguments and
// environment before anything else of the app exists.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Paths.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::shell {

struct LaunchOptions {
  enum class Mode {
    app,       // the app (or, when one runs already, a hand-off to it)
    testHost,  // an empty host: no model, no window, only the lifecycle
    intent,    // answer one intent on standard output and end
    help,
  };

  static constexpr std::string_view backgroundFlag = "--background";
  static constexpr std::string_view intentFlag = "--intent";
  static constexpr std::string_view quitFlag = "--quit";
  // Toggles the quick-search panel, for desktops that grant the app no
  // global hot key: the user binds a key to "ombrelith --quick-search".
  static constexpr std::string_view quickSearchFlag = "--quick-search";
  static constexpr std::string_view testHostVariable = "XCTestConfigurationFilePath";

  Mode mode = Mode::app;
  // "--background" among the arguments, whole and case-sensitive.
  bool background = false;
  // "--quit": ask the running app to quit.
  bool quit = false;
  // "--quick-search": show (or, in the running app, toggle) the panel.
  bool quickSearch = false;
  // The intent's name and its own arguments (everything after the name).
  std::string intentName;
  std::vector<std::string> intentArguments;
  // Everything else, in order: URLs and files to open.
  std::vector<std::string> openables;

  // `arguments` without the program path.
  static LaunchOptions parse(std::span<const std::string> arguments,
                             const core::EnvironmentLookup& env = core::processEnvironment());

  friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

// Whether the main window stays hidden at launch: "--background" wins;
// otherwise the negation of a Boolean stored under "showsWindowAtLaunch";
// shown when that key is absent or holds something else. Callers read it
// once per run.
bool launchesHidden(const LaunchOptions& options, const core::Preferences& defaults);

inline constexpr std::string_view showsWindowAtLaunchKey = "showsWindowAtLaunch";

}  // namespace ombrelith::shell
