#pragma once

// Reading folders of report files that other programs write: the entries
// with their modification times (so old reports are passed over unopened),
// and the first bytes of one report. A report that is not a regular file (a
// FIFO someone left there, a device) is never opened, so a read cannot block.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::platform {

struct DatedEntry {
  std::filesystem::path path;
  std::optional<core::Date> modified;  // absent when it could not be read
};

// The folder's entries in the system's listing order, not recursively,
// without hidden ones (a name beginning with "."); empty when the folder
// cannot be listed.
std::vector<DatedEntry> datedEntriesOf(const std::filesystem::path& folder);

struct FileStart {
  std::string bytes;        // what was read, at most the limit
  bool readFailed = false;  // a read after the file opened failed
};

// At most `limit` bytes from the start of a regular file; absent when it
// cannot be opened or is no regular file.
std::optional<FileStart> readFileStart(const std::filesystem::path& file, std::size_t limit);

}  // namespace ombrelith::platform
