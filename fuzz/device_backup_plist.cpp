// A device backup's Info.plist or Manifest.plist as the device backup
// finder reads it: the bytes are tried as either list, and as both at once;
// building the backup's record must never fail whatever they hold.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Storage/FolderFinders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace storage = ombrelith::storage;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (auto list = storage::parsePlistDictionary(bytes)) {
    (void)storage::DeviceBackups::backup("/home/fuzz/Backup/0000", &*list, nullptr, 1);
    (void)storage::DeviceBackups::backup("/home/fuzz/Backup/0000", nullptr, &*list, 1);
    (void)storage::DeviceBackups::backup("/home/fuzz/Backup/0000", &*list, &*list, 1);
  }
  return 0;
}
