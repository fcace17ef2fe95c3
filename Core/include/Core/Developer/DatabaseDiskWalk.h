#pragma once

// Measuring a database server's data on disk, and reading its configuration
// file, bounded: the walk stays on the data folder's file system, follows no
// links and stops after a fixed number of entries; the reader takes at most
// 64 KiB of a regular file.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/LocalDatabase.h"

namespace ombrelith::core::DatabaseDiskWalk {

// Every regular file's allocated size, and the latest change to a file that
// is not housekeeping. For Redis only the entries its data-file names name
// are walked. Nothing when the folder cannot be opened.
std::optional<DatabaseDiskUse> measure(const std::string& dataDirectory, DatabaseEngine engine,
                                       const std::vector<std::string>& arguments, std::size_t maxEntries = 500'000);

// The first 64 KiB of a regular file (never through a link at its last
// component); nothing otherwise.
std::optional<std::string> readConfig(const std::string& path, std::size_t limit = 64u << 10);

}  // namespace ombrelith::core::DatabaseDiskWalk
