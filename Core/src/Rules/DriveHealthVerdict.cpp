#include "Core/Rules/DriveHealthVerdict.h"

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

namespace {

// The NVMe critical-warning bits; higher bits are ignored.
constexpr std::int64_t spareBelowThreshold = 1 << 0;
constexpr std::int64_t temperatureOutOfRange = 1 << 1;
constexpr std::int64_t reliabilityDegraded = 1 << 2;
constexpr std::int64_t readOnly = 1 << 3;
constexpr std::int64_t definedBits = 0x1f;  // the four above and bit 4, the volatile-memory backup failed

constexpr int wornPercent = 80;

bool has(const DriveHealth& d, std::int64_t bit) { return (d.criticalWarning & bit) != 0; }

bool spareIsLow(const DriveHealth& d) { return d.spareThreshold > 0 && d.availableSpare < d.spareThreshold; }

}  // namespace

DriveHealthVerdict verdict(const DriveHealth& d) {
  if ((d.criticalWarning & definedBits) != 0) return DriveHealthVerdict::failing;
  if (spareIsLow(d)) return DriveHealthVerdict::failing;
  if (d.mediaErrors > 0) return DriveHealthVerdict::failing;
  if (d.percentUsed >= wornPercent) return DriveHealthVerdict::worn;
  return DriveHealthVerdict::good;
}

std::optional<std::string> problem(const DriveHealth& d) {
  if (has(d, readOnly)) return localized("The drive has switched itself to read-only to protect your data.");
  if (has(d, reliabilityDegraded) || d.mediaErrors > 0)
    return localized("The drive reports errors reading or keeping data.");
  if (has(d, spareBelowThreshold) || spareIsLow(d))
    return localized("The drive is running out of spare space to replace worn blocks.");
  if (has(d, temperatureOutOfRange)) return localized("The drive reports running too hot.");
  // A failed volatile-memory backup (bit 4) has no sentence of its own: such
  // a drive is judged failing and shows so, but says nothing more, and a worn
  // one with it still says how much of its life is used.
  if (d.percentUsed >= wornPercent)
    // Translators: how much of an SSD's rated life is used, e.g. "85%".
    return localized("%@ of its rated life is used.", Formatters::percent(static_cast<double>(d.percentUsed), 0));
  return std::nullopt;
}

}  // namespace ombrelith::core
