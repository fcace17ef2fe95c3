/*
 * Works out which protections of the system are in force: Secure Boot, kernel lockdown, AppArmor
 * or SELinux, encryption of the root file system, the firewall, and the modules that taint the
 * kernel. Functions given the roots fetch the raw text or bytes, and smaller ones that take plain
 * values parse them and decide. For the kernel's own protections a missing file is kept apart from
 * one that is there but cannot be read. The yes-or-no facts are optional instead, with no value
 * standing for unknown.
 */
#include "Platform/ProtectionFacts.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Platform/Bus.h"
#include "Platform/KernelFiles.h"

namespace ombrelith::platform {

namespace fs = std::filesystem;

namespace {

// Reads at most the first 4096 bytes. A file that opens but yields nothing gives an empty string,
// not nullopt, so a caller that needs content has to test for it, as taintingModules does.
std::optional<std::string> readFactFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string factTrimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

// mountinfo escapes blanks and backslashes in paths as octal ("\040").
std::string unescapedMountField(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        // Octal 040 is 32, a blank, and 134 is 92, a backslash. A backslash without three octal
        // digits after it is copied as it stands.
        out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// The block device folder of the root mount, or nothing.
std::optional<fs::path> rootDevice(const SystemRoots& roots) {
  std::ifstream in(roots.proc / "self" / "mountinfo");
  if (!in) return std::nullopt;
  std::string line, found;
  // The last mount on "/" is the one in effect.
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    if (!(fields >> id >> parent >> device >> root >> point)) continue;
    if (unescapedMountField(point) == "/") found = line;
  }
  if (found.empty()) return std::nullopt;
  std::istringstream fields(found);
  std::string id, parent, device, root, point, word;
  fields >> id >> parent >> device >> root >> point;
  // The mount options and a varying number of optional fields stand before the lone "-", so the
  // type and source after it cannot be found by counting words.
  while (fields >> word && word != "-") {
  }
  std::string type, source;
  fields >> type >> source;
  source = unescapedMountField(source);

  std::error_code error;
  // A real device number leads straight to its sysfs entry, for example dev/block/259:2. If that
  // entry is not there, the source name is tried as well.
  if (!device.starts_with("0:")) {
    const fs::path byNumber = roots.sys / "dev" / "block" / device;
    if (fs::exists(byNumber, error)) return byNumber;
  }
  // Device number 0 (btrfs and the like): trace the named source instead.
  if (source.starts_with("/dev/mapper/")) {
    // The class folder lists mapped devices as dm-0, dm-1 and so on, so the mapper name has to be
    // matched against each entry's dm/name. The prefix cut off is 12 characters long.
    const std::string name = source.substr(12);
    for (const auto& entry : fs::directory_iterator(roots.sys / "class" / "block", error)) {
      auto mapped = readFactFile(entry.path() / "dm" / "name");
      if (mapped && factTrimmed(*mapped) == name) return entry.path();
    }
    return std::nullopt;
  }
  if (source.starts_with("/dev/")) {
    const fs::path named = roots.sys / "class" / "block" / fs::path(source).filename();
    if (fs::exists(named, error)) return named;
  }
  return std::nullopt;
}

// Walks from a device down through its slaves, so a LUKS volume beneath LVM or RAID is found too.
// One LUKS device in any branch is enough for true. A slaves folder that cannot be listed counts
// as empty, and the depth limit ends the walk after nine levels, counting the first device as
// level one.
bool standsOnLuks(const SystemRoots& roots, const fs::path& device, int depth) {
  if (depth > 8) return false;
  if (auto uuid = readFactFile(device / "dm" / "uuid"); uuid && uuid->starts_with("CRYPT-LUKS")) return true;
  std::error_code error;
  for (const auto& slave : fs::directory_iterator(device / "slaves", error)) {
    fs::path next = slave.path();
    // In sysfs each slave is a link to the device; a fixture may give the
    // class folder's entry instead.
    if (!fs::exists(next / "dev", error) && !fs::exists(next / "dm", error))
      next = roots.sys / "class" / "block" / slave.path().filename();
    if (standsOnLuks(roots, next, depth + 1)) return true;
  }
  return false;
}

// These two codes are taken to mean that the kernel offers no such file. Other errors, such as a
// refused permission, leave the callers with "there but unreadable".
bool missing(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// The profile list grows with every loaded profile; a few thousand lines
// are plenty for any desktop.
constexpr std::size_t profileListBytes = std::size_t{1} << 20;

}  // namespace

// The kernel puts four bytes of attributes before an EFI variable's value, so this one-byte
// variable arrives as exactly five bytes and byte 4 is the answer. Another length or value is
// unreadable rather than off.
core::ProtectionState secureBootFromVariable(std::string_view bytes) {
  if (bytes.size() != 5) return core::ProtectionState::unreadable;
  if (bytes[4] == '\x01') return core::ProtectionState::on;
  if (bytes[4] == '\x00') return core::ProtectionState::off;
  return core::ProtectionState::unreadable;
}

// The kernel lists the modes and puts the current one in brackets: "none [integrity]
// confidentiality" gives on with mode "integrity", and "[none] integrity confidentiality" gives
// off. A missing pair, a second opening bracket, or an empty or blank-holding mode is unreadable.
core::KernelLockdown lockdownFromText(std::string_view text) {
  const auto open = text.find('[');
  const auto close = open == std::string_view::npos ? open : text.find(']', open);
  if (close == std::string_view::npos || text.find('[', open + 1) != std::string_view::npos)
    return {core::ProtectionState::unreadable, std::nullopt};
  const std::string mode(text.substr(open + 1, close - open - 1));
  if (mode.empty() || mode.find_first_of(" \t\n") != std::string::npos)
    return {core::ProtectionState::unreadable, std::nullopt};
  return {mode == "none" ? core::ProtectionState::off : core::ProtectionState::on, mode};
}

// Counts enforced profiles first and complaining ones second. A profile in another mode adds to
// neither, so the two need not sum to the number loaded. The mode is matched at the end of the
// line because a profile's name may itself hold blanks and brackets.
std::pair<std::int64_t, std::int64_t> apparmorProfileModes(std::string_view text) {
  std::int64_t enforced = 0;
  std::int64_t complaining = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (line.ends_with(" (enforce)")) ++enforced;
    else if (line.ends_with(" (complain)")) ++complaining;
    // The last line may lack a newline. Without this exit, end + 1 would wrap to 0 and the loop
    // would never move on.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {enforced, complaining};
}

// Reports one module. AppArmor wins if it says "Y", then comes SELinux if its file exists, and
// last an AppArmor that is off or unreadable. A kernel with AppArmor built in but disabled
// therefore still reports SELinux.
core::AccessControl accessControl(const SystemRoots& roots) {
  using core::AccessControl;
  using core::ProtectionState;
  const auto apparmor = readKernelFile(roots.sys / "module" / "apparmor" / "parameters" / "enabled", 64);
  const auto selinux = readKernelFile(roots.sys / "fs" / "selinux" / "enforce", 64);
  const bool apparmorThere = apparmor || !missing(apparmor.error());
  const bool selinuxThere = selinux || !missing(selinux.error());
  const std::string apparmorWord = apparmor ? factTrimmed(*apparmor) : std::string{};

  if (apparmorWord == "Y") {
    AccessControl control{AccessControl::Module::appArmor, ProtectionState::on, std::nullopt, std::nullopt};
    // When the list cannot be read the counts stay empty, which differs from zero profiles; the
    // state is on either way.
    if (auto list = readKernelFile(roots.sys / "kernel" / "security" / "apparmor" / "profiles", profileListBytes)) {
      const auto [enforced, complaining] = apparmorProfileModes(*list);
      control.enforcedProfiles = enforced;
      control.complainProfiles = complaining;
    }
    return control;
  }
  if (selinuxThere) {
    ProtectionState state = ProtectionState::unreadable;
    if (selinux) {
      // Permissive mode, "0", counts as off because SELinux then logs violations without blocking
      // them.
      const auto word = factTrimmed(*selinux);
      if (word == "1") state = ProtectionState::on;
      else if (word == "0") state = ProtectionState::off;
    }
    return {AccessControl::Module::seLinux, state, std::nullopt, std::nullopt};
  }
  if (apparmorThere)
    return {AccessControl::Module::appArmor, apparmorWord == "N" ? ProtectionState::off : ProtectionState::unreadable,
            std::nullopt, std::nullopt};
  return {};
}

core::ProtectionState secureBoot(const SystemRoots& roots) {
  const auto variable = readKernelFile(
      roots.sys / "firmware" / "efi" / "efivars" / "SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c", 64);
  // A machine not started through EFI has no such variable, so its absence means unavailable, not
  // off.
  if (!variable)
    return missing(variable.error()) ? core::ProtectionState::unavailable : core::ProtectionState::unreadable;
  return secureBootFromVariable(*variable);
}

core::KernelLockdown kernelLockdown(const SystemRoots& roots) {
  const auto text = readKernelFile(roots.sys / "kernel" / "security" / "lockdown", 256);
  if (!text) {
    if (missing(text.error())) return {};
    return {core::ProtectionState::unreadable, std::nullopt};
  }
  return lockdownFromText(*text);
}

// No value means that the root device was not found; false means that it was found and the walk
// met no LUKS layer.
std::optional<bool> rootIsEncrypted(const SystemRoots& roots) {
  auto device = rootDevice(roots);
  if (!device) return std::nullopt;
  return standsOnLuks(roots, *device, 0);
}

// The last ENABLED= line decides, and a last value other than yes or no takes back an earlier
// answer.
std::optional<bool> ufwEnabled(const SystemRoots& roots) {
  std::ifstream in(roots.etc / "ufw" / "ufw.conf");
  if (!in) return std::nullopt;
  std::string line;
  std::optional<bool> enabled;
  while (std::getline(in, line)) {
    line = factTrimmed(line);
    if (!line.starts_with("ENABLED=")) continue;
    std::string value = factTrimmed(line.substr(8));
    // At least two characters are needed, or a lone quote would pass as its own partner. A
    // matching pair is removed, so "yes" in quotes reads as yes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (value == "yes") enabled = true;
    else if (value == "no") enabled = false;
    else enabled.reset();
  }
  return enabled;
}

// The file tells what is configured, the unit what happened. A stopped or failed unit turns true
// into false; an unknown or other state leaves the setting alone.
std::optional<bool> ufwOn(std::optional<bool> setting, const std::optional<std::string>& unitState) {
  if (setting == true && (unitState == "inactive" || unitState == "failed")) return false;
  return setting;
}

// The order matters. A running firewalld settles the answer, then ufw's answer stands even when it
// is false, and only without one does an installed but idle firewalld count as off.
std::optional<bool> firewallFrom(std::optional<bool> firewalldRunning, bool firewalldInstalled,
                                 std::optional<bool> ufw) {
  if (firewalldRunning == true) return true;
  if (ufw) return ufw;
  if (firewalldRunning == false && firewalldInstalled) return false;
  return std::nullopt;
}

// Gathers the evidence for firewallFrom. Without a bus both the firewalld state and the ufw unit
// stay unknown, and only ufw.conf can still give an answer. The deadline is passed to each call
// separately, so several slow calls can add up.
std::optional<bool> firewallOn(const SystemRoots& roots, const std::string& systemBus) {
  constexpr auto deadline = std::chrono::seconds(2);
  std::optional<bool> firewalldRunning;
  std::optional<std::string> ufwUnit;
  if (auto bus = systemBus.empty() ? Bus::system() : Bus::at(systemBus)) {
    // firewalld owns its name while it runs; its "state" says whether its
    // rules are in force ("RUNNING") or it is starting or has failed.
    const char* firewalld = "org.fedoraproject.FirewallD1";
    if (auto owned = bus->hasOwner(firewalld, deadline)) {
      // Owning the name counts as running until the state property says otherwise, so a failed
      // property read leaves this value in place.
      firewalldRunning = *owned;
      if (*owned)
        if (auto state = bus->property(firewalld, "/org/fedoraproject/FirewallD1", firewalld, "state", deadline))
          if (const auto* text = state->text()) firewalldRunning = *text == "RUNNING";
    }
    platform::BusCall unit{"org.freedesktop.systemd1",
                           "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager",
                           "GetUnit",
                           {std::string("ufw.service")},
                           deadline,
                           "o"};
    // GetUnit fails for a unit that is not loaded; ufwUnit then stays empty and ufwOn keeps the
    // setting.
    if (auto path = bus->call(unit); path && !path->empty() && path->front().text())
      if (auto active = bus->property("org.freedesktop.systemd1", *path->front().text(),
                                      "org.freedesktop.systemd1.Unit", "ActiveState", deadline))
        if (const auto* text = active->text()) ufwUnit = *text;
  }
  std::error_code error;
  const bool firewalldInstalled = fs::is_directory(roots.etc / "firewalld", error);
  return firewallFrom(firewalldRunning, firewalldInstalled, ufwOn(ufwEnabled(roots), ufwUnit));
}

// A folder that cannot be opened gives an empty list, just as a kernel without tainting modules
// does. The result is sorted by name because directory order is not fixed.
std::vector<TaintingModule> taintingModules(const SystemRoots& roots) {
  std::vector<TaintingModule> modules;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(roots.sys / "module", error)) {
    auto taint = readFactFile(entry.path() / "taint");
    if (!taint) continue;
    std::string letters = factTrimmed(*taint);
    if (letters.empty()) continue;
    auto version = readFactFile(entry.path() / "version");
    modules.push_back({entry.path().filename().string(), version ? factTrimmed(*version) : std::string{}, letters});
  }
  std::ranges::sort(modules, {}, &TaintingModule::name);
  return modules;
}

}  // namespace ombrelith::platform
