#pragma once

// Installed configuration profiles and the machine's enrollment in device
// management, with where each profile comes from, and the source that reads
// them. Held in memory only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// One payload inside a profile.
struct ProfilePayload {
  std::string type;                 // the payload type identifier
  std::optional<std::string> name;  // absent when the listing has none

  friend bool operator==(const ProfilePayload&, const ProfilePayload&) = default;
};
OMBRELITH_RECORD(ProfilePayload, type, name);

struct ConfigurationProfile {
  // Where a profile comes from.
  struct ScreenTime {  // written by the system for Screen Time or an app using its controls
    friend bool operator==(const ScreenTime&, const ScreenTime&) = default;
  };
  struct MacOS {  // written by the system itself
    friend bool operator==(const MacOS&, const MacOS&) = default;
  };
  struct Management {  // installed by device management
    std::optional<std::string> organization;
    friend bool operator==(const Management&, const Management&) = default;
  };
  struct Named {  // installed by hand or an installer; names this organisation (anyone can claim one)
    std::string organization;
    friend bool operator==(const Named&, const Named&) = default;
  };
  struct Unnamed {  // installed by hand or an installer; names no organisation
    friend bool operator==(const Unnamed&, const Unnamed&) = default;
  };
  using Origin = std::variant<ScreenTime, MacOS, Management, Named, Unnamed>;

  std::string identifier;  // reverse-domain form; identifies the profile
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> organization;
  std::optional<Date> installed;
  bool installedByManagement = false;
  bool removalDisallowed = false;
  bool isInternal = false;  // the listing flags it as internal
  std::vector<ProfilePayload> payloads;

  const std::string& id() const { return identifier; }

  // Management wins; then internal profiles under the system's own prefixes;
  // then by whether an organisation is named.
  Origin origin() const;

  friend bool operator==(const ConfigurationProfile&, const ConfigurationProfile&) = default;
};
OMBRELITH_RECORD(ConfigurationProfile::ScreenTime);
OMBRELITH_RECORD(ConfigurationProfile::MacOS);
OMBRELITH_RECORD(ConfigurationProfile::Management, organization);
OMBRELITH_RECORD(ConfigurationProfile::Named, organization);
OMBRELITH_RECORD(ConfigurationProfile::Unnamed);
OMBRELITH_RECORD(ConfigurationProfile, identifier, name, description, organization, installed, installedByManagement,
                 removalDisallowed, isInternal, payloads);

struct ManagementEnrollment {
  std::optional<bool> automated;  // through automated device enrollment; absent when not reported
  std::optional<bool> managed;    // enrolled in device management; absent when not reported

  friend bool operator==(const ManagementEnrollment&, const ManagementEnrollment&) = default;
};
OMBRELITH_RECORD(ManagementEnrollment, automated, managed);

struct ProfilesReading {
  std::vector<ConfigurationProfile> profiles;  // in the source's order
  std::optional<ManagementEnrollment> enrollment;

  friend bool operator==(const ProfilesReading&, const ProfilesReading&) = default;
};
OMBRELITH_RECORD(ProfilesReading, profiles, enrollment);

// The readers of installed profiles, live or simulated. Never fails; blocks
// until done.
class ProfilesSource {
 public:
  virtual ~ProfilesSource() = default;
  virtual ProfilesReading profiles() = 0;
};

}  // namespace ombrelith::core
