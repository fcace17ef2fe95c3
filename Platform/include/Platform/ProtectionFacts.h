#pragma once

// What the machine's own files say about its protections: whether the root
// file system sits on an encrypted (LUKS) device, whether a firewall is on,
// which loaded kernel modules taint the kernel, and the kernel's own
// protections (mandatory access control, Secure Boot, lockdown) from files
// under /sys that any user may read. Each reads the roots it is given, so
// tests point it at a fixture tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Privacy/SecuritySettings.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// True when the device under "/" is, or stands on, a LUKS mapping; false for
// a plain disk or partition; absent when the root's device cannot be traced
// (an overlay or a network root, a tree without the device's entry).
std::optional<bool> rootIsEncrypted(const SystemRoots& roots);

// ufw's "ENABLED" setting from <etc>/ufw/ufw.conf ("yes" on, "no" off);
// absent when the file or the setting is missing or holds another word.
std::optional<bool> ufwEnabled(const SystemRoots& roots);

// Whether a firewall is on, from what any user may read (`ufw status` and
// `firewall-cmd` answer only root or an authorised user): firewalld's own
// state over the system bus (org.fedoraproject.FirewallD1), ufw's setting
// with its unit's state from the service manager (org.freedesktop.systemd1).
// A running firewalld is on; otherwise ufw decides; otherwise an installed
// firewalld (<etc>/firewalld) that is not running is off; otherwise
// unknown. `systemBus` is the bus's address, empty for the system bus.
std::optional<bool> firewallOn(const SystemRoots& roots, const std::string& systemBus);

// The pure rules of that reading. firewalld: absent when unreadable (no bus).
// ufw: its setting decides, except that a unit the service manager reports
// stopped ("inactive", "failed") has no rules loaded, since stopping the unit
// unloads them; a unit state that is unknown (no service manager, not
// loaded) leaves the setting to decide.
std::optional<bool> ufwOn(std::optional<bool> setting, const std::optional<std::string>& unitState);
std::optional<bool> firewallFrom(std::optional<bool> firewalldRunning, bool firewalldInstalled,
                                 std::optional<bool> ufw);

// A loaded module whose taint letters are not empty (out of the kernel's
// tree, proprietary, unsigned...), in name order.
struct TaintingModule {
  std::string name;
  std::string version;  // the module's own version, empty when it gives none
  std::string taint;    // the kernel's taint letters, such as "OE"
  friend bool operator==(const TaintingModule&, const TaintingModule&) = default;
};
std::vector<TaintingModule> taintingModules(const SystemRoots& roots);

// The mandatory access control in force. AppArmor when
// <sys>/module/apparmor/parameters/enabled says "Y" (with its profiles by
// mode from <sys>/kernel/security/apparmor/profiles when that is readable);
// otherwise SELinux when <sys>/fs/selinux/enforce exists ("1" enforcing is
// on, "0" permissive is off); otherwise AppArmor switched off ("N"); with
// neither file, no module and unavailable.
core::AccessControl accessControl(const SystemRoots& roots);

// Secure Boot from the firmware's "SecureBoot" variable under
// <sys>/firmware/efi/efivars: unavailable without the variable (a computer
// started without UEFI, or whose firmware has none).
core::ProtectionState secureBoot(const SystemRoots& roots);

// The lockdown mode from <sys>/kernel/security/lockdown; unavailable when the
// kernel has no lockdown.
core::KernelLockdown kernelLockdown(const SystemRoots& roots);

// The pure readings of those files' contents.
// An efivarfs variable: four bytes of attributes, then the data; the one
// data byte of "SecureBoot" is 1 when it is on, 0 when off; any other form
// is unreadable.
core::ProtectionState secureBootFromVariable(std::string_view bytes);
// "none [integrity] confidentiality": the bracketed word is the mode in
// force; "none" is off, any other mode on; without one bracketed word,
// unreadable.
core::KernelLockdown lockdownFromText(std::string_view text);
// AppArmor's profile list, one "name (mode)" a line: the counts of profiles
// in enforce and in complain mode.
std::pair<std::int64_t, std::int64_t> apparmorProfileModes(std::string_view text);

}  // namespace ombrelith::platform
