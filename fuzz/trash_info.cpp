// A Trash's .trashinfo record as the restore path reads it. A record read
// from a file must survive being written and read again unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Storage/StorageTrasher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ombrelith::storage::TrashInfo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto info = TrashInfo::parse(text)) {
    auto again = TrashInfo::parse(info->format());
    if (!again || *again != *info) std::abort();
  }
  if (auto decoded = TrashInfo::decodePath(text)) {
    auto again = TrashInfo::decodePath(TrashInfo::encodePath(*decoded));
    if (!again || *again != *decoded) std::abort();
  }
  return 0;
}
