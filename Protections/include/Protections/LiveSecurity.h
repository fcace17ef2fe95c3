#pragma once

// The live security source. On this system the protections are read from
// the machine itself: the root file system's LUKS encryption stands for the
// disk encryption, firewalld's state (else ufw's) over the system bus for the firewall,
// APT's unattended upgrades for the automatic updates; program assessment and
// system integrity protection have no counterpart and stay unknown, and the
// kernel's mandatory access control, Secure Boot and lockdown are read from
// /sys in their place. Kernel
// modules that taint the kernel are the kernel extensions; browsers are read
// at their Linux homes. The privacy permissions come from the desktop
// portal's permission store when one answers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Privacy/SecuritySource.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::protections {

class LiveSecurity final : public core::SecuritySource {
 public:
  // Runs one tool as Command::run does.
  using ToolRun =
      std::function<std::optional<std::string>(const std::string&, const std::vector<std::string>&, double)>;
  // The portal's permission table for camera or microphone ("camera" or
  // "microphone"): app id to its answers ("yes", "no"...); nothing when no
  // portal store answers.
  using PortalLookup = std::function<std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>>(
      const std::string& device)>;

  // Every tool gets this many seconds.
  static constexpr double toolLimitSeconds = 10;

  explicit LiveSecurity(std::string home);
  // `systemBus` is the system bus's address, empty for the usual one.
  LiveSecurity(std::string home, platform::SystemRoots roots, std::string systemBus, ToolRun run, PortalLookup portal);

  const std::string& home() const { return home_; }

  core::SecuritySettings settings() override;
  core::PermissionsReading permissions() override;
  std::vector<core::SystemExtensionItem> systemExtensions() override;
  core::BrowserExtensionsReading browserExtensions() override;

 private:
  std::string home_;
  platform::SystemRoots roots_;
  std::string systemBus_;
  ToolRun run_;
  PortalLookup portal_;
};

// The portal's permission store over the session bus, or the bus at
// `address`; nothing without one.
LiveSecurity::PortalLookup livePortalLookup(std::optional<std::string> address = std::nullopt);

}  // namespace ombrelith::protections
