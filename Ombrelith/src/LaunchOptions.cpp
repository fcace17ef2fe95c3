#include "Ombrelith/LaunchOptions.h"

#include "Core/Foundation/Preferences.h"

namespace ombrelith::shell {

LaunchOptions LaunchOptions::parse(std::span<const std::string> arguments, const core::EnvironmentLookup& env) {
  LaunchOptions options;
  // Present at all, even empty, selects the host.
  if (env(testHostVariable).has_value()) options.mode = Mode::testHost;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == intentFlag && options.mode != Mode::testHost) {
      options.mode = Mode::intent;
      if (i + 1 < arguments.size()) {
        options.intentName = arguments[i + 1];
        options.intentArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2, arguments.end());
      }
      break;
    }
    if (argument == backgroundFlag) {
      options.background = true;
    } else if (argument == quitFlag) {
      options.quit = true;
    } else if (argument == quickSearchFlag) {
      options.quickSearch = true;
    } else if ((argument == "--help" || argument == "-h") && options.mode == Mode::app) {
      options.mode = Mode::help;
    } else if (argument.size() >= 2 && argument[0] == '-' && argument[1] != '-' && i + 1 < arguments.size()) {
      // "-key value": a preference set for this run only, read by the
      // preferences store, never a file or link to open.
      ++i;
    } else {
      options.openables.push_back(argument);
    }
  }
  return options;
}

bool launchesHidden(const LaunchOptions& options, const core::Preferences& defaults) {
  if (options.background) return true;
  if (const auto shows = defaults.boolean(showsWindowAtLaunchKey)) return !*shows;
  return false;
}

}  // namespace ombrelith::shell
