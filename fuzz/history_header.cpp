// The header of the history file as the app's minute look reads it: its
// first 100 bytes and the file's size, whatever was written over them.
// Input: eight bytes of size (little-endian), then the header's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "History/SQLiteHistoryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Store = ombrelith::history::SQLiteHistoryStore;
  if (size < sizeof(std::int64_t)) return 0;
  std::int64_t fileSize = 0;
  std::memcpy(&fileSize, data, sizeof fileSize);
  const std::span<const unsigned char> header(data + sizeof fileSize, size - sizeof fileSize);
  const auto look = Store::judgeHeader(header, fileSize);
  // Too few bytes for a header is never a sound database.
  if ((header.size() < 100 || fileSize < 100) && look != Store::FileLook::notADatabase) std::abort();
  // A file at least as long as any header can ask for is never cut short.
  if (fileSize >= (std::int64_t{1} << 48) && look == Store::FileLook::cutShort) std::abort();
  return 0;
}
