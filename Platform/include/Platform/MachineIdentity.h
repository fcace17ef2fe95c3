#pragma once

// What identifies this machine and its system to caches that stay valid only
// for one machine and one system: the model, the kernel release and the
// processor's brand. Each answers an empty text when the system does not say.

#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.h"

namespace ombrelith::platform {

// The firmware's product name (/sys/class/dmi/id/product_name), else the
// device tree's model (boards without that firmware table).
std::string machineModel(const SystemRoots& roots = {});

// The running kernel's release (/proc/sys/kernel/osrelease, "6.1.0-18-amd64"):
// a kernel update may bring other sensor drivers.
std::string kernelRelease(const SystemRoots& roots = {});

// The processor's brand text: the first "model name" of /proc/cpuinfo
// ("Intel(R) Core(TM) i7-1185G7 @ 3.00GHz").
std::string processorBrand(const SystemRoots& roots = {});

// One field of the firmware's product table (/sys/class/dmi/id/<field>:
// "product_family", "product_name"), its first line trimmed; empty when the
// table or the field is missing. Vendors' placeholders are passed on as they
// stand: the caller decides what counts as none.
std::string firmwareField(const SystemRoots& roots, std::string_view field);

// The texts of a device-tree property (/sys/firmware/devicetree/base/<name>:
// "model", "compatible"), which holds one or more zero-terminated texts; a
// text that is no valid UTF-8 is left out. Empty without a device tree.
std::vector<std::string> deviceTreeTexts(const SystemRoots& roots, std::string_view property);

// The value of the first line of /proc/cpuinfo whose key is `key` ("model
// name", "Hardware"), trimmed; empty when no line has it.
std::string cpuInfoField(const SystemRoots& roots, std::string_view key);

}  // namespace ombrelith::platform
