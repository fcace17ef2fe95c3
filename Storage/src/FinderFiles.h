#pragma once

// What the clean-up finders read of a file system entry, and their listings:
// one statx per entry (links not followed), direct listings that tell a
// missing folder from one that may not be listed, and deep walks that never
// follow links and go on past what they cannot enter.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::storage::finderfiles {

struct EntryFacts {
  bool isRegular = false;
  bool isDirectory = false;
  std::uint64_t allocated = 0;  // bytes in the blocks the entry holds
  std::uint64_t length = 0;
  std::optional<core::Date> created;  // only where the file system keeps it
  std::optional<core::Date> modified;
  std::optional<core::Date> accessed;
  dev_t device = 0;
  std::uint64_t inode = 0;
};

// Nothing when the entry cannot be examined.
std::optional<EntryFacts> factsOf(const std::string& path);

// Whether anything (a link included) is at the path.
bool exists(const std::string& path);

// The names directly inside a folder in the system's order, or nothing when
// it cannot be listed (any error, also when it is no folder).
std::optional<std::vector<std::string>> namesIn(const std::string& folder);

bool isHiddenName(const std::string& name);

struct WalkOptions {
  bool skipHidden = false;
  bool skipPackageContents = false;
};
// Visits every entry below `folder` (not the folder itself), parents before
// children. False when the walk could not start.
bool walk(const std::string& folder, WalkOptions options,
          const std::function<void(const std::string& path, const EntryFacts& facts)>& visit);

}  // namespace ombrelith::storage::finderfiles
