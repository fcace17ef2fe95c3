// What the mounted-drive source reads from outside, chosen by the first byte
// of the input; the rest is the text:
//   0  lsblk's JSON description of a block device and the disks under it
//   1  the kernel's NFS client table (/proc/net/rpc/nfs)

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Core/Devices/NetworkDrives.h"
#include "Platform/BlockDeviceFacts.h"

namespace {

void blockDeviceFacts(std::string_view text) {
  const auto info = ombrelith::platform::parseBlockDeviceFacts(text);
  if (!info) return;
  // Empty texts are absent, never kept; a store is always a device node.
  for (const auto* field : {&info->volumeUUID, &info->name, &info->format, &info->model, &info->connection})
    if (*field && (*field)->empty()) std::abort();
  if (info->physicalStore && !info->physicalStore->starts_with("/dev/")) std::abort();
  if (info->connection == "Disk Image" && info->isExternalDrive()) std::abort();
}

void kernelNfsTable(std::string_view text) {
  const auto counters = ombrelith::core::NFSCounters::parseKernelTable(text);
  if (!counters) return;
  // The same sums written as one version-4 line read back unchanged.
  const std::string table =
      "proc4 3 0 " + std::to_string(counters->reads) + " " + std::to_string(counters->writes) + "\n";
  if (ombrelith::core::NFSCounters::parseKernelTable(table) != counters) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 2) {
    case 0:
      blockDeviceFacts(text);
      break;
    default:
      kernelNfsTable(text);
      break;
  }
  return 0;
}
