// Autostart entries and systemd unit files as the startup list reads them:
// the key-file reader, the command-line splitter and the item built from an
// entry must take any text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Startup/LinuxStartupSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace startup = ombrelith::startup;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto keys = startup::KeyFile::parse(text);
  if (auto exec = keys.value("Desktop Entry", "Exec")) (void)startup::splitCommandLine(*exec);
  if (auto exec = keys.value("Service", "ExecStart")) (void)startup::splitCommandLine(*exec);
  startup::StartupEnvironment environment;
  environment.home = "/home/fuzz";
  (void)startup::LinuxStartupSource::autostartItem("/home/fuzz/.config/autostart/x.desktop", text,
                                                   startup::StartupLocation::userLaunchAgents, environment);
  return 0;
}
