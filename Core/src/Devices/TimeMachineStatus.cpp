/*
 * Reads a backup preferences property list into a status: the latest backup date over all
 * destinations, a destination name, and whether backups run automatically. Input that is not a
 * dictionary, or that has no destinations, gives no status at all.
 */
#include "Core/Devices/TimeMachineStatus.h"

#include <cmath>
#include <vector>

#include "Core/Foundation/PropertyListReading.h"

namespace ombrelith::core {

namespace {

// NaN is refused because, once stored, no later date would compare greater and replace it.
bool isLater(Date candidate, const std::optional<Date>& latest) {
  if (std::isnan(referenceSeconds(candidate))) return false;
  return !latest || candidate > *latest;
}
}  // namespace

std::optional<TimeMachineStatus> TimeMachineStatus::parse(std::string_view bytes) {
  auto document = plist::Document::parse(bytes);
  if (!document || !plist::isDictionary(document->root())) return std::nullopt;
  plist_t root = document->root();

  // Only a list made wholly of dictionaries counts as the destinations.
  std::vector<plist_t> destinations = plist::elements(plist::item(root, "Destinations"));
  for (plist_t d : destinations)
    if (!plist::isDictionary(d)) return std::nullopt;
  if (destinations.empty()) return std::nullopt;

  TimeMachineStatus status;
  for (plist_t d : destinations) {
    // A list holding anything but dates is not the list of backup dates.
    std::vector<Date> dates;
    for (plist_t element : plist::elements(plist::item(d, "SnapshotDates"))) {
      auto date = plist::date(element);
      if (!date) {
        dates.clear();
        break;
      }
      dates.push_back(*date);
    }
    for (Date date : dates)
      if (isLater(date, status.lastBackup)) status.lastBackup = date;
    // The local snapshot date competes with the others, so it counts only when later.
    if (auto local = plist::date(plist::item(d, "ReferenceLocalSnapshotDate"));
        local && isLater(*local, status.lastBackup))
      status.lastBackup = local;
  }
  // The first destination with a name is shown, whether or not it holds the latest backup.
  for (plist_t d : destinations) {
    auto name = plist::text(plist::item(d, "LastKnownVolumeName"));
    if (!name) name = plist::text(plist::item(d, "VolumeName"));
    if (name) {
      status.destination = std::move(name);
      break;
    }
  }
  status.isAutomatic = plist::boolean(plist::item(root, "AutoBackup")).value_or(false);
  return status;
}

bool TimeMachineStatus::hasStopped(Date now, double days) const {
  // With backups not automatic, or none recorded, the answer is no; an age of exactly the given
  // days already counts as stopped.
  if (!isAutomatic || !lastBackup) return false;
  return referenceSeconds(now) - referenceSeconds(*lastBackup) >= days * secondsPerDay;
}

}  // namespace ombrelith::core
