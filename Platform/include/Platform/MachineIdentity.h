#pragma once

// What identifies this machine and its system to caches that stay valid only
// for one machine and one system: the model, the kernel release and the
// processor's brand. Each answers an empty text when the system does not say.

#include <string>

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

}  // namespace ombrelith::platform
