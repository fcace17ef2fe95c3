// A computer profile file from another computer, as the compare sheet opens it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Core/Foundation/UnicodeText.h"
#include "Core/Reports/MacProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::core::MacProfile;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto profile = MacProfile::decode(bytes);
  if (!profile) return 0;
  // What reads is bounded and trimmed...
  if (profile->days < 1 || profile->days > 366 || profile->cores < 0 || profile->cores > 1024) std::abort();
  if (profile->figures.cpuApps.size() > MacProfile::longestAppList ||
      profile->figures.memoryApps.size() > MacProfile::longestAppList)
    std::abort();
  if (ombrelith::core::unicode::characterCount(profile->name) > MacProfile::longestText) std::abort();
  // ...and writes back to a file that reads as the same profile.
  auto again = profile->encoded();
  if (!again || MacProfile::decode(*again) != profile) std::abort();
  return 0;
}
