// An app bundle's Info.plist and an app's preference file, as the old-apps
// and leftovers finders read them from disk: the bundle read from the file,
// the nested helpers' identifiers, and the window evidence in preferences.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "FuzzScratch.h"
#include "Storage/AppLeftovers.h"
#include "Storage/OldApps.h"

namespace {

using ombrelith::storage::OldApps;

struct Layout {
  ombrelith::fuzz::ScratchFolder scratch{"app-bundle-plist"};
  std::filesystem::path app = scratch.root / "Tool.app";
  std::filesystem::path helper = app / "Contents/Library/LoginItems/Helper.app";
  std::filesystem::path library = scratch.root / "Library";
  Layout() {
    std::filesystem::create_directories(helper / "Contents");
    std::filesystem::create_directories(library / "Preferences");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Layout layout;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)ombrelith::storage::parsePlistDictionary(bytes);

  ombrelith::fuzz::writeFresh(layout.app / "Contents/Info.plist", bytes);
  ombrelith::fuzz::writeFresh(layout.helper / "Contents/Info.plist", bytes);
  ombrelith::fuzz::writeFresh(layout.library / "Preferences/com.vendor.tool.plist", bytes);

  if (auto bundle = OldApps::AppBundle::read(layout.app)) {
    // Only a valid identifier makes a bundle, and its file name is the folder's.
    if (!ombrelith::storage::isBundleIdentifier(bundle->bundleID) || bundle->fileName != "Tool") std::abort();
    (void)bundle->copyKey();
    (void)OldApps::isNewer(*bundle, *bundle);
  }
  (void)OldApps::nestedBundleIDs(layout.app);
  (void)OldApps::preferencesRecordWindows("com.vendor.tool", layout.library);
  return 0;
}
