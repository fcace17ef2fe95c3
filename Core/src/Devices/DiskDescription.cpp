/*
 * Reads one disk's property list into a DiskInfo and answers whether it is an external drive. A
 * missing key leaves its field empty, apart from the internal flag, and only bytes that do not
 * parse to a dictionary make the whole parse fail.
 */
#include "Core/Devices/DiskDescription.h"

#include <utility>

#include "Core/Foundation/PropertyListReading.h"

namespace ombrelith::core {

namespace {
// Makes an empty text count as missing, so callers need to test for one case only.
std::optional<std::string> nonEmpty(std::optional<std::string> text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}
}  // namespace

std::optional<DiskInfo> DiskInfo::parse(std::string_view bytes) {
  auto document = plist::Document::parse(bytes);
  if (!document || !plist::isDictionary(document->root())) return std::nullopt;
  plist_t root = document->root();
  auto text = [&](const char* key) { return plist::text(plist::item(root, key)); };

  DiskInfo info;
  info.volumeUUID = text("VolumeUUID");
  info.name = nonEmpty(text("VolumeName"));
  info.format = text("FilesystemName");
  if (!info.format) info.format = text("FilesystemType");
  info.model = nonEmpty(text("MediaName"));
  info.connection = text("BusProtocol");
  // A disk that does not say it is external is taken as internal.
  info.isInternal = plist::boolean(plist::item(root, "Internal")).value_or(true);
  info.smartStatus = text("SMARTStatus");

  plist_t stores = plist::item(root, "APFSPhysicalStores");
  auto elements = plist::elements(stores);
  // Starts false for an empty list, which keeps front() below from being called without an
  // element.
  bool allDictionaries = !elements.empty();
  for (plist_t element : elements) allDictionaries = allDictionaries && plist::isDictionary(element);
  if (allDictionaries) info.physicalStore = plist::text(plist::item(elements.front(), "APFSPhysicalStore"));
  return info;
}

// A disk that reports no connection is not counted as an external drive, even when it says it is
// not internal.
bool DiskInfo::isExternalDrive() const {
  return !isInternal && connection && *connection != "Disk Image" && *connection != "Virtual Interface";
}

DiskInfo DiskInfo::withModel(std::optional<std::string> newModel) const {
  DiskInfo copy = *this;
  copy.model = std::move(newModel);
  return copy;
}

}  // namespace ombrelith::core
