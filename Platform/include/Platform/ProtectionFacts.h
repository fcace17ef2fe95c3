#pragma once

// What the machine's own files say about its protections: whether the root
// file system sits on an encrypted (LUKS) device, whether ufw is switched on,
// and which loaded kernel modules taint the kernel. Each reads the roots it
// is given, so tests point it at a fixture tree.

#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// True when the device under "/" is, or stands on, a LUKS mapping; false for
// a plain disk or partition; absent when the root's device cannot be traced
// (an overlay or a network root, a tree without the device's entry).
std::optional<bool> rootIsEncrypted(const SystemRoots& roots);

// ufw's "ENABLED" setting from <etc>/ufw/ufw.conf ("yes" on, "no" off);
// absent when the file or the setting is missing or holds another word.
std::optional<bool> ufwEnabled(const SystemRoots& roots);

// A loaded module whose taint letters are not empty (out of the kernel's
// tree, proprietary, unsigned...), in name order.
struct TaintingModule {
  std::string name;
  std::string version;  // the module's own version, empty when it gives none
  std::string taint;    // the kernel's taint letters, such as "OE"
  friend bool operator==(const TaintingModule&, const TaintingModule&) = default;
};
std::vector<TaintingModule> taintingModules(const SystemRoots& roots);

}  // namespace ombrelith::platform
