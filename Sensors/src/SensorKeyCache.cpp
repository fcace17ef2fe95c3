/*
 * Keeps one set of sensor groups in the preferences together with the identity it was made for;
 * store() replaces the earlier entry.
 */
#include "Sensors/SensorKeyCache.h"

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Preferences.h"

namespace ombrelith::sensors {

std::optional<std::vector<SensorKeys::Group>> SensorKeyCache::groups(const Identity& identity) const {
  auto stored = defaults_->jsonText(preferenceKey);
  if (!stored) return std::nullopt;
  auto entry = core::json::decodeText<Entry>(*stored);
  // Text that does not decode and an entry for another identity both count as nothing stored, so
  // the caller gets no outdated groups.
  if (!entry || entry->identity != identity) return std::nullopt;
  return std::move(entry->groups);
}

void SensorKeyCache::store(const std::vector<SensorKeys::Group>& groups, const Identity& identity) {
  (void)defaults_->setJSON(preferenceKey, core::json::encodeText(Entry{identity, groups}));
}

OMBRELITH_JSON_FIELDS(SensorKeyCache::Identity);
OMBRELITH_JSON_FIELDS(SensorKeyCache::Entry);

}  // namespace ombrelith::sensors
