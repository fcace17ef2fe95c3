#pragma once

// The large folders of each scan, kept per scan root in "storage-sizes.json"
// between runs, and the folders that grew by half a gigabyte or more since
// the previous scan of the same root, each growth told only once: at the
// deepest folder that explains it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/StorageRecords.h"

namespace ombrelith::storage {

struct FolderSizes {
  std::string root;
  core::Date scannedAt;
  std::map<std::string, std::uint64_t> sizes;

  // Folders of at least 200,000,000 bytes at most 6 levels below the root.
  static FolderSizes from(const StorageScan& scan);
  friend bool operator==(const FolderSizes&, const FolderSizes&) = default;
};

struct FolderGrowth {
  std::string path;
  std::optional<std::uint64_t> before;
  std::uint64_t after = 0;
  std::uint64_t grew = 0;
  friend bool operator==(const FolderGrowth&, const FolderGrowth&) = default;
};

struct FolderGrowthLog {
  static constexpr std::uint64_t minimumGrowth = 500'000'000;

  // $XDG_DATA_HOME/Ombrelith/storage-sizes.json; computing it creates nothing.
  static std::optional<std::filesystem::path> defaultFile();

  // Stores the record for its root and answers the one it replaces. Never
  // fails; a failure to write is logged. Two scans finishing together may
  // both write, and the later one wins: the file has no lock.
  static std::optional<FolderSizes> record(const FolderSizes& sizes, const std::filesystem::path& file);

  static std::vector<FolderGrowth> growth(const FolderSizes& previous, const FolderSizes& current, std::size_t limit);

  // The file's form: one object of records keyed by root. Nothing when the
  // text is not such an object (a damaged file counts as empty).
  static std::optional<std::map<std::string, FolderSizes>> decode(std::string_view text);
  static std::string encode(const std::map<std::string, FolderSizes>& records);
};

}  // namespace ombrelith::storage
