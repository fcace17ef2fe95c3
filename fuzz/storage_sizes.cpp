// The folder-sizes file kept between scans. Records read from it must survive
// being written and read again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Storage/FolderGrowth.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::storage::FolderGrowthLog;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto records = FolderGrowthLog::decode(text)) {
    auto again = FolderGrowthLog::decode(FolderGrowthLog::encode(*records));
    if (!again || *again != *records) std::abort();
    // Growth between any two records never fails and respects its limit.
    if (records->size() >= 2) {
      auto first = records->begin(), second = std::next(first);
      if (FolderGrowthLog::growth(first->second, second->second, 3).size() > 3) std::abort();
      if (FolderGrowthLog::growth(first->second, first->second, 5).size() != 0) std::abort();
    }
  }
  return 0;
}
