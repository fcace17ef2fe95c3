// Autostart entries and systemd unit files as the startup list reads them:
// the key-file reader, the command-line splitter and the items built from an
// entry and from a unit with its timer (calendar expressions included) must
// take any text.

#include <cstddef>
#include <cstdint>
#include <string>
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
  const std::string unit(text);
  (void)startup::LinuxStartupSource::unitItem("/home/fuzz/.config/systemd/user/x.service", unit, unit, false,
                                              startup::StartupLocation::userLaunchAgents, startup::StartupKind::agent,
                                              true, environment);
  return 0;
}
