#pragma once

// The folders that developer tools fill (package caches, build products,
// emulator images, the container disk image, every project's node_modules),
// each that exists as an item with its size and what deleting it costs.
// Reads sizes only; never changes anything on disk.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Storage/StorageRecords.h"

namespace ombrelith::storage {

struct DeveloperLens {
  struct Location {
    DeveloperItem::Kind kind;
    std::string title;
    std::string path;  // relative to the home folder, or absolute when it begins with "/"
    std::string note;
    std::string symbol;
  };
  using Measure = std::function<std::optional<std::uint64_t>(const std::string&)>;

  // The places of this system's tools with the role of the lens's rows:
  // pip, Yarn, npm, Homebrew, Cargo, Gradle and Maven caches, Android system
  // images and emulator devices, Docker Desktop's disk image. Xcode's folders
  // have no counterpart and are left out. Built once.
  static const std::vector<Location>& locations();
  static bool isCleanable(DeveloperItem::Kind kind);

  // Every location that exists and is not empty (found in the scan when it
  // covers it, else measured), plus one item per outermost node_modules of
  // the scan; largest first, equal sizes by path.
  static std::vector<DeveloperItem> items(const std::string& home, const std::string& root, const StorageScan* scan,
                                          const Measure& measure, const std::vector<Location>& places = locations());
  // The items whose contents come back by themselves, measured on disk.
  static std::vector<DeveloperItem> reclaimableItems(const std::string& home);

  static DeveloperItem nodeModulesItem(const StorageNode& node);
  static std::vector<NodeRef> nodeModulesFolders(const NodeRef& node);
};

}  // namespace ombrelith::storage
