// The package managers' records of installed apps: dpkg's status file, a
// flatpak's AppStream metainfo and a snap's snap.yaml, read by the rules the
// version index uses. A version read is never empty.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/InstalledVersions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::platform;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& [package, version] : parseDpkgStatus(text))
    if (package.empty() || version.empty()) std::abort();
  if (auto release = metainfoReleaseVersion(text); release && release->empty()) std::abort();
  if (auto version = snapYamlVersion(text); version && version->empty()) std::abort();
  return 0;
}
