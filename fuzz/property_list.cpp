// Property lists (XML or binary) as Core reads them: the parsed document,
// every value in it read through the accessors the parsers use, and the three
// readers built on it: the disk utility's description of a disk, the power
// management's energy weights and the backup preferences.

#include <plist/plist.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// The reading layer is private to Core; its header is the entry its parsers use.
#include "Core/Devices/DiskDescription.h"
#include "Core/Devices/EnergyCoefficients.h"
#include "Core/Devices/TimeMachineStatus.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/PropertyListReading.h"

namespace {

using namespace ombrelith::core;

// The keys Core's readers look up, and so the dictionary values walked.
// Dictionaries are not iterated: Core never does, and this libplist asserts
// when it hands out a binary list's key that holds a zero byte.
constexpr const char* knownKeys[] = {"VolumeUUID",
                                     "VolumeName",
                                     "FilesystemName",
                                     "FilesystemType",
                                     "MediaName",
                                     "BusProtocol",
                                     "Internal",
                                     "SMARTStatus",
                                     "APFSPhysicalStores",
                                     "APFSPhysicalStore",
                                     "energy_constants",
                                     "kcpu_time",
                                     "kcpu_wakeups",
                                     "kdiskio_bytesread",
                                     "kdiskio_byteswritten",
                                     "kgpu_time",
                                     "Destinations",
                                     "AutoBackup",
                                     "SnapshotDates",
                                     "LastKnownVolumeName",
                                     "ReferenceLocalSnapshotDate",
                                     ""};

// Reads every reachable node as each type. A document nests as deep as its
// bytes allow, so the walk stops where no real list goes.
void walk(plist_t node, int depth) {
  if (depth > 200) return;
  (void)plist::text(node);
  (void)plist::boolean(node);
  (void)plist::number(node);
  (void)plist::date(node);
  for (plist_t element : plist::elements(node)) walk(element, depth + 1);
  for (const char* key : knownKeys)
    if (plist_t value = plist::item(node, key)) walk(value, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (auto document = plist::Document::parse(bytes)) walk(document->root(), 0);

  if (auto disk = DiskInfo::parse(bytes)) {
    if ((disk->name && disk->name->empty()) || (disk->model && disk->model->empty())) std::abort();
    (void)disk->isExternalDrive();
    if (disk->withModel(disk->model) != *disk) std::abort();
  }

  if (auto weights = EnergyCoefficients::fromPropertyList(bytes)) {
    // Written and read back; compared as text, as a weight may be NaN.
    const std::string written = json::encodeText(*weights);
    auto again = json::decodeText<EnergyCoefficients>(written);
    if (!again || json::encodeText(*again) != written) std::abort();
    if (weights->impact(1, 10, 4096, 4096, 1, 1) < 0 || weights->impact(1, 1, 1, 1, 1, 0) != 0) std::abort();
  }

  if (auto backups = TimeMachineStatus::parse(bytes)) {
    (void)backups->hasStopped(dateFromReference(800000000), TimeMachineStatus::stoppedAfterDays);
  }
  return 0;
}
