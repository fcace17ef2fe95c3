// The mount table as /proc/self/mountinfo lists it, and the volumes chosen
// from it. Mount points and sources are whatever a user mounted, escapes and
// all.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "Platform/MountTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto mounts = parseMountInfo(text);
  const auto volumes = userVolumes(mounts);
  // The volumes are some of the mounts, each mount point once.
  std::set<std::string> mountPoints;
  for (const auto& volume : volumes) {
    if (std::find(mounts.begin(), mounts.end(), volume) == mounts.end()) std::abort();
    if (!mountPoints.insert(volume.mountPoint).second) std::abort();
  }

  // Undoing escapes never lengthens a text.
  if (unescapeMountField(text).size() > text.size()) std::abort();
  if (unescapeDeviceLinkName(text).size() > text.size()) std::abort();
  return 0;
}
