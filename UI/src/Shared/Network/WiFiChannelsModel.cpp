/*
 * Runs a Wi-Fi scan on request and holds the latest reading. canScan gates scan by a scan in
 * flight and by the gap since the last start; changed goes out when a scan starts, when it lands
 * and when a new source clears old results.
 */
#include "UI/Shared/Network/WiFiChannelsModel.h"

#include <utility>

#include "Foundation/CardParts.h"

namespace ombrelith::ui {

WiFiChannelsModel::WiFiChannelsModel(std::shared_ptr<core::WiFiScanSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), timing_(NetworkTiming::live()) {}

void WiFiChannelsModel::useSource(std::shared_ptr<core::WiFiScanSource> source) {
  source_ = std::move(source);
  if (!reading_ && !lastScan_) return;
  reading_.reset();
  lastScan_.reset();
  emit changed();
}

bool WiFiChannelsModel::canScan(core::Date now) const {
  if (scanning_) return false;
  if (!lastScan_) return true;
  const double since = core::referenceSeconds(now) - core::referenceSeconds(*lastScan_);
  // A clock set back behind the last scan allows one: waiting for it to
  // catch up could take any time.
  return since >= gapSeconds || since < 0;
}

void WiFiChannelsModel::scan(core::Date now) {
  if (!canScan(now)) return;
  scanning_ = true;
  // The gap counts from the start of a scan, not from its result, so a failed scan uses it up too.
  lastScan_ = now;
  emit changed();
  // The work holds its own copy of the source pointer, so replacing source_ meanwhile cannot free
  // the source under a running scan.
  loadOffInterfaceThread(
      timing_.runner, this, [source = source_] { return source ? source->scan() : core::WiFiScanReading::failed(); },
      [this](core::WiFiScanReading reading) {
        reading_ = std::move(reading);
        scanning_ = false;
        emit changed();
      });
}

}  // namespace ombrelith::ui
