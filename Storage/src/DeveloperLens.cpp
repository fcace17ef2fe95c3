/*
 * Lists the caches and data that developer tools keep on disk, with their sizes and a note on what
 * losing them means. A fixed table names the places; each size comes from a finished scan when
 * there is one that knows the path, and otherwise from a measuring function. The node_modules
 * folders have no fixed place and are found by walking the scan. Which kinds may be cleaned is
 * decided in one switch, which the cleanup scope for developer caches reads too.
 */
#include "Storage/DeveloperLens.h"

#include <algorithm>

#include "Storage/LiveStorageScanner.h"
#include "Texts.h"

namespace ombrelith::storage {

namespace {

std::string nodeModulesNote() {
  static const std::string note =
      text("Restored from the lockfile by `npm install` (or pnpm, yarn). Needs the network or a warm cache.");
  return note;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Paths are relative to home unless they start with a slash; items and
// CleanupScope::developerCaches both tell the two apart by that first character.
const std::vector<DeveloperLens::Location>& DeveloperLens::locations() {
  using K = DeveloperItem::Kind;
  static const std::vector<Location> table{
      {K::simulatorDevices, text("Android emulator devices"), ".android/avd",
       text("Apps and data inside each emulated device are lost."), "ipad.and.iphone"},
      {K::simulatorRuntimes, text("Android system images"), "Android/Sdk/system-images",
       text("Re-download them from the Android SDK Manager, several GB each."), "square.stack.3d.down.right"},
      {K::homebrewCache, text("Homebrew cache"), ".cache/Homebrew",
       text("Downloaded bottles. Homebrew downloads them again when needed; `brew cleanup` trims it too."), "mug"},
      {K::pipCache, text("pip cache"), ".cache/pip",
       text("Wheels and downloads. pip fetches them again on the next install."), "shippingbox"},
      {K::npmCache, text("npm cache"), ".npm/_cacache",
       text("Package tarballs. npm downloads them again; offline installs stop working until it refills."),
       "shippingbox"},
      {K::yarnCache, text("Yarn cache"), ".cache/yarn",
       text("Package tarballs. Yarn downloads them again on the next install."), "shippingbox"},
      {K::gradleCaches, text("Gradle caches"), ".gradle/caches",
       text("Dependencies and the build cache. The next build downloads and rebuilds them, slowly the first time."),
       "shippingbox"},
      // Maven's repository plays the part of Gradle's caches: downloaded
      // dependencies that the next build fetches again.
      {K::gradleCaches, text("Maven repository"), ".m2/repository",
       text("Downloaded dependencies. Maven downloads them again on the next build."), "shippingbox"},
      {K::cargoRegistry, text("Cargo registry"), ".cargo/registry",
       text("Crate sources and index. Cargo downloads them again on the next build."), "shippingbox"},
      {K::dockerDisk, text("Docker disk image"), ".docker/desktop/vms/0/data/Docker.raw",
       text(
           "Every image, container, and volume. Trashing it loses them all; prefer `docker system prune` from Docker."),
       "cube.box"},
  };
  return table;
}

// The default refuses, so a new kind stays out of cleaning until it is listed here. Emulator
// devices, system images and the Docker disk image fall under it: they are shown by items but
// dropped by reclaimableItems.
bool DeveloperLens::isCleanable(DeveloperItem::Kind kind) {
  using K = DeveloperItem::Kind;
  switch (kind) {
    case K::derivedData:
    case K::deviceSupport:
    case K::homebrewCache:
    case K::pipCache:
    case K::npmCache:
    case K::yarnCache:
    case K::gradleCaches:
    case K::cargoRegistry:
      return true;
    default:
      return false;
  }
}

std::vector<DeveloperItem> DeveloperLens::items(const std::string& home, const std::string& root,
                                                const StorageScan* scan, const Measure& measure,
                                                const std::vector<Location>& places) {
  std::vector<DeveloperItem> out;
  for (const auto& place : places) {
    std::string full;
    // An absolute place is moved below root: "/opt/x" under "/mnt" becomes "/mnt/opt/x". With "/"
    // as root nothing is prepended, which avoids a double slash.
    if (place.path.starts_with('/'))
      full = root == "/" ? place.path : root + place.path;
    else
      full = home + "/" + place.path;
    std::optional<std::uint64_t> size;
    // The scan's size is preferred because measuring goes to the disk again; measure is called
    // only for places the scan does not hold as file system items.
    NodeRef found = scan && scan->root ? StorageNode::descendant(scan->root, full) : nullptr;
    if (found && found->isFileSystemItem())
      size = found->size;
    else
      size = measure(full);
    // An unknown size and an empty place are treated alike: no row.
    if (!size || *size == 0) continue;
    out.push_back(DeveloperItem{place.kind, place.title, full, *size, place.note, place.symbol});
  }
  if (scan && scan->root)
    for (const auto& folder : nodeModulesFolders(scan->root)) out.push_back(nodeModulesItem(*folder));
  std::sort(out.begin(), out.end(), [](const DeveloperItem& a, const DeveloperItem& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.path < b.path;
  });
  return out;
}

// Runs without a scan, so each place is measured afresh and no node_modules rows can appear.
std::vector<DeveloperItem> DeveloperLens::reclaimableItems(const std::string& home) {
  auto all =
      items(home, "/", nullptr, [&](const std::string& path) { return LiveStorageScanner::measure(path, home); });
  std::erase_if(all, [](const DeveloperItem& item) { return !isCleanable(item.kind); });
  return all;
}

// The project is the folder that holds node_modules. For "/home/u/app/node_modules" the first cut
// leaves "/home/u/app" and the second leaves "app".
DeveloperItem DeveloperLens::nodeModulesItem(const StorageNode& node) {
  std::string project = node.path;
  if (auto slash = project.rfind('/'); slash != std::string::npos) project.resize(slash);
  if (auto slash = project.rfind('/'); slash != std::string::npos) project = project.substr(slash + 1);
  return DeveloperItem{DeveloperItem::Kind::nodeModules,
                       text("node_modules in %@", project),
                       node.path,
                       node.size,
                       nodeModulesNote(),
                       "cube"};
}

// Returning false keeps the visit from going deeper, so a node_modules folder nested in another
// gets no row of its own.
std::vector<NodeRef> DeveloperLens::nodeModulesFolders(const NodeRef& node) {
  std::vector<NodeRef> out;
  StorageNode::visit(node, [&](const NodeRef& n) {
    if (!n->isDirectory()) return false;
    if (n->name == "node_modules") {
      out.push_back(n);
      return false;
    }
    return true;
  });
  return out;
}

}  // namespace ombrelith::storage
