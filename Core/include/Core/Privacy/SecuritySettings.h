#pragma once

// The machine's protection switches. Each flag is true when the protection is
// on, false when it is off and absent when it could not be read; absent is a
// state of its own, never the same as off.

#include <cstddef>
#include <functional>
#include <optional>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct SecuritySettings {
  std::optional<bool> fileVault;          // disk encryption
  std::optional<bool> firewall;           // the application firewall
  std::optional<bool> gatekeeper;         // assessments of downloaded programs
  std::optional<bool> systemIntegrity;    // system integrity protection
  std::optional<bool> securityResponses;  // security responses and data files install automatically
  std::optional<bool> macOSUpdates;       // system updates install automatically

  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};
OMBRELITH_RECORD(SecuritySettings, fileVault, firewall, gatekeeper, systemIntegrity, securityResponses, macOSUpdates);

}  // namespace ombrelith::core
