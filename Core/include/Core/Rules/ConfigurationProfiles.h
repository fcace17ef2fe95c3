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
#include "Core/Foundation/Hashing.h"

namespace ombrelith::core {

// One payload inside a profile.
struct ProfilePayload {
  std::string type;                 // the payload type identifier
  std::optional<std::string> name;  // absent when the listing has none

  friend bool operator==(const ProfilePayload&, const ProfilePayload&) = default;
};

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

struct ManagementEnrollment {
  std::optional<bool> automated;  // through automated device enrollment; absent when not reported
  std::optional<bool> managed;    // enrolled in device management; absent when not reported

  friend bool operator==(const ManagementEnrollment&, const ManagementEnrollment&) = default;
};

struct ProfilesReading {
  std::vector<ConfigurationProfile> profiles;  // in the source's order
  std::optional<ManagementEnrollment> enrollment;

  friend bool operator==(const ProfilesReading&, const ProfilesReading&) = default;
};

// The readers of installed profiles, live or simulated. Never fails; blocks
// until done.
class ProfilesSource {
 public:
  virtual ~ProfilesSource() = default;
  virtual ProfilesReading profiles() = 0;
};

}  // namespace ombrelith::core

template <>
struct std::hash<ombrelith::core::ProfilePayload> {
  std::size_t operator()(const ombrelith::core::ProfilePayload& p) const {
    return ombrelith::core::hashFields(p.type, p.name);
  }
};

template <>
struct std::hash<ombrelith::core::ConfigurationProfile> {
  std::size_t operator()(const ombrelith::core::ConfigurationProfile& p) const {
    return ombrelith::core::hashFields(p.identifier, p.name, p.description, p.organization, p.installed,
                                       p.installedByManagement, p.removalDisallowed, p.isInternal, p.payloads);
  }
};

template <>
struct std::hash<ombrelith::core::ConfigurationProfile::Origin> {
  std::size_t operator()(const ombrelith::core::ConfigurationProfile::Origin& o) const {
    using P = ombrelith::core::ConfigurationProfile;
    std::size_t seed = o.index();
    if (auto* m = std::get_if<P::Management>(&o))
      ombrelith::core::hashCombine(seed, ombrelith::core::hashValue(m->organization));
    if (auto* n = std::get_if<P::Named>(&o))
      ombrelith::core::hashCombine(seed, ombrelith::core::hashValue(n->organization));
    return seed;
  }
};

template <>
struct std::hash<ombrelith::core::ManagementEnrollment> {
  std::size_t operator()(const ombrelith::core::ManagementEnrollment& e) const {
    return ombrelith::core::hashFields(e.automated, e.managed);
  }
};

template <>
struct std::hash<ombrelith::core::ProfilesReading> {
  std::size_t operator()(const ombrelith::core::ProfilesReading& r) const {
    return ombrelith::core::hashFields(r.profiles, r.enrollment);
  }
};
