#pragma once

// Demonstration security settings, app permissions, extensions and
// configuration profiles: a machine with most protections on, a handful of
// permissions, one network extension, four browser extensions and two
// profiles. Dates count back from the moment of the call.

#include "Core/Foundation/Clock.h"
#include "Core/Privacy/SecuritySource.h"
#include "Core/Rules/ConfigurationProfiles.h"

namespace ombrelith::simulated {

class SimulatedSecurity final : public core::SecuritySource {
 public:
  static constexpr const char* vpnExtensionID = "com.example.vpn.tunnel-extension";

  explicit SimulatedSecurity(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  core::SecuritySettings settings() override;
  core::PermissionsReading permissions() override;
  std::vector<core::SystemExtensionItem> systemExtensions() override;
  core::BrowserExtensionsReading browserExtensions() override;

 private:
  const core::WallClock& clock_;
};

// Two profiles; enrolled in nothing (the enrollment is present, both flags
// false).
class SimulatedProfiles final : public core::ProfilesSource {
 public:
  explicit SimulatedProfiles(const core::WallClock& clock = core::WallClock::system()) : clock_(clock) {}
  core::ProfilesReading profiles() override;

 private:
  const core::WallClock& clock_;
};

}  // namespace ombrelith::simulated
