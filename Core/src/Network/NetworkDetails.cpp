/*
 * Rates a wireless signal by its strength and its margin over the noise. A grade needs both
 * thresholds met, otherwise the next lower one is tried.
 */
#include "Core/Network/NetworkDetails.h"

#include <limits>

namespace ombrelith::core {

NetworkDetails::SignalQuality NetworkDetails::quality(std::int64_t rssi, std::int64_t noise) {
  // A noise figure of 0 or more is left out, and strength alone decides.
  if (noise >= 0) {
    if (rssi >= excellentRSSI) return SignalQuality::excellent;
    if (rssi >= goodRSSI) return SignalQuality::good;
    if (rssi >= fairRSSI) return SignalQuality::fair;
    return SignalQuality::weak;
  }
  // A reading can carry any 64-bit figure; an overflowing margin saturates.
  std::int64_t margin = 0;
  // noise is negative here, so the difference can only overflow upwards.
  if (__builtin_sub_overflow(rssi, noise, &margin)) margin = std::numeric_limits<std::int64_t>::max();
  if (rssi >= excellentRSSI && margin >= excellentMargin) return SignalQuality::excellent;
  if (rssi >= goodRSSI && margin >= goodMargin) return SignalQuality::good;
  if (rssi >= fairRSSI && margin >= fairMargin) return SignalQuality::fair;
  return SignalQuality::weak;
}

}  // namespace ombrelith::core
