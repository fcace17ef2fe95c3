#pragma once

// The live desk reader. The cheap sample counts the connected external
// displays from the graphics cards' connectors and takes the largest one's
// native size from its EDID; the details add names, diagonals and refresh
// rates (EDID), the USB-C ports (typec) and HDMI ports with what they carry,
// the USB and Thunderbolt devices (sysfs) and the lid. Where the system
// profiler exists its answers are used as well, each run stopped after 5 s.
//
// What only a display server knows (the current mode's size in points, the
// main display, mirroring) is not read here: the current size is taken as
// the native one, and no display is main or mirrored.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "Core/Records/DeskSource.h"
#include "Core/Foundation/Date.h"
#include "Platform/Bus.h"
#include "Platform/DeskHardware.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class LiveDesk final : public core::DeskSource {
 public:
  using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;
  // One profiler run for a data type: its JSON output, or nothing.
  using ProfilerRun = std::function<std::optional<std::string>(const std::string& dataType)>;

  static constexpr core::Duration profilerTimeout = std::chrono::seconds(5);
  static constexpr const char* profilerPath = "/usr/sbin/system_profiler";

  explicit LiveDesk(
      platform::SystemRoots roots = {}, BusOpener openBus = platform::Bus::system,
      ProfilerRun profiler = [](const std::string& type) { return LiveDesk::profile(type); })
      : roots_(std::move(roots)), openBus_(std::move(openBus)), profiler_(std::move(profiler)) {}

  core::DeskSample sample(core::Date at) override;
  core::DeskDetails details() override;

  // Runs the profiler ("-json -detailLevel mini <type>", LANG and LC_ALL "C")
  // with the time limit, SIGKILL after a short grace, and a bounded output.
  // Nothing when it is not installed (never on Linux), cannot start, is
  // stopped, or writes too much.
  static std::optional<std::string> profile(const std::string& dataType);
  static std::optional<std::string> profile(const std::string& dataType, const std::string& program,
                                            core::Duration timeout = profilerTimeout);

  // Whether the lid is closed: nothing on a machine without a lid switch;
  // logind's LidClosed where logind answers, else the ACPI switch's state.
  std::optional<bool> lidClosed();

 private:
  platform::SystemRoots roots_;
  BusOpener openBus_;
  ProfilerRun profiler_;
};

}  // namespace ombrelith::sampling
