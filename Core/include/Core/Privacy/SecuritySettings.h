#pragma once

// The machine's protection switches. Each flag is true when the protection is
// on, false when it is off and absent when it could not be read; absent is a
// state of its own, never the same as off.
//
// Program assessment and system integrity protection have no counterpart on
// this system, so those two flags stay absent; the kernel's own protections
// that do their jobs (mandatory access control, Secure Boot, lockdown) are
// read in their place, each of which may also be missing from a computer
// altogether.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// How one of the kernel's protections reads: not part of this computer (its
// file is absent), present but its file could not be read, off, or on.
enum class ProtectionState { unavailable, unreadable, off, on };

// The mandatory access control in force: AppArmor or SELinux.
struct AccessControl {
  enum class Module { appArmor, seLinux };
  std::optional<Module> module;  // absent: neither is in this kernel
  ProtectionState state = ProtectionState::unavailable;
  // AppArmor's loaded profiles by mode, where its profile list is readable
  // (only an administrator may read it); absent otherwise.
  std::optional<std::int64_t> enforcedProfiles;
  std::optional<std::int64_t> complainProfiles;

  friend bool operator==(const AccessControl&, const AccessControl&) = default;
};
OMBRELITH_RECORD(AccessControl, module, state, enforcedProfiles, complainProfiles);

// The kernel's lockdown: off in mode "none", on in "integrity" or
// "confidentiality".
struct KernelLockdown {
  ProtectionState state = ProtectionState::unavailable;
  std::optional<std::string> mode;  // the mode in force, as the kernel names it

  friend bool operator==(const KernelLockdown&, const KernelLockdown&) = default;
};
OMBRELITH_RECORD(KernelLockdown, state, mode);

struct SecuritySettings {
  std::optional<bool> fileVault;          // disk encryption
  std::optional<bool> firewall;           // the application firewall
  std::optional<bool> gatekeeper;         // assessments of downloaded programs
  std::optional<bool> systemIntegrity;    // system integrity protection
  std::optional<bool> securityResponses;  // security responses and data files install automatically
  std::optional<bool> macOSUpdates;       // system updates install automatically
  AccessControl accessControl;
  ProtectionState secureBoot = ProtectionState::unavailable;
  KernelLockdown lockdown;

  friend bool operator==(const SecuritySettings&, const SecuritySettings&) = default;
};
OMBRELITH_RECORD(SecuritySettings, fileVault, firewall, gatekeeper, systemIntegrity, securityResponses, macOSUpdates,
                 accessControl, secureBoot, lockdown);

}  // namespace ombrelith::core
