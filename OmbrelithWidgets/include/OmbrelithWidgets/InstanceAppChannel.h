#pragma once

// The live way to the app: the app's one-instance channel. A link goes over
// the user's private socket, as a later launch of the app hands over its
// arguments; it never goes on a command line, where other users could read
// the token. When the app is not running it is started first, in the
// background, and the link follows once it listens.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "Core/Foundation/Paths.h"
#include "OmbrelithWidgets/Controls.h"

namespace ombrelith::widgets {

class InstanceAppChannel final : public AppChannel {
 public:
  // How long a just-started app may take to listen.
  static constexpr std::chrono::milliseconds startPatience{20000};

  // `startApp` starts the app in the background; false when it could not.
  InstanceAppChannel(std::function<bool()> startApp, core::EnvironmentLookup env = core::processEnvironment());

  // The app's program beside this one (installed), else in the build tree.
  static std::optional<std::filesystem::path> appProgram(const std::filesystem::path& ownFolder);
  // Starts a program detached from this one with the app's background flag.
  static bool startDetached(const std::filesystem::path& program);

  std::expected<void, std::string> open(const std::string& url) override;
  std::expected<void, std::string> showMainWindow() override;

 private:
  std::expected<void, std::string> handOver(std::vector<std::string> arguments);

  std::function<bool()> startApp_;
  core::EnvironmentLookup env_;
};

}  // namespace ombrelith::widgets
