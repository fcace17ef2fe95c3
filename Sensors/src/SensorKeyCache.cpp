#include "Sensors/SensorKeyCache.h"

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Preferences.h"

namespace ombrelith::sensors {

std::optional<std::vector<SensorKeys::Group>> SensorKeyCache::groups(const Identity& identity) const {
  auto stored = defaults_->jsonText(preferenceKey);
  if (!stored) return std::nullopt;
  auto entry = core::json::decodeText<Entry>(*stored);
  if (!entry || entry->identity != identity) return std::nullopt;
  return std::move(entry->groups);
}

void SensorKeyCache::store(const std::vector<SensorKeys::Group>& groups, const Identity& identity) {
  (void)defaults_->setJSON(preferenceKey, core::json::encodeText(Entry{identity, groups}));
}

void toJSON(core::json::Value& out, const SensorKeyCache::Identity& v, core::json::Encoder& e) {
  core::json::ObjectWriter(out, e).field("model", v.model).field("osBuild", v.osBuild).field("chip", v.chip);
}

void fromJSON(const core::json::Value& in, SensorKeyCache::Identity& v, core::json::Decoder& d) {
  core::json::ObjectReader o(in, d);
  v = SensorKeyCache::Identity{o.required<std::string>("model"), o.required<std::string>("osBuild"),
                               o.required<std::string>("chip")};
}

void toJSON(core::json::Value& out, const SensorKeyCache::Entry& v, core::json::Encoder& e) {
  core::json::ObjectWriter(out, e).field("identity", v.identity).field("groups", v.groups);
}

void fromJSON(const core::json::Value& in, SensorKeyCache::Entry& v, core::json::Decoder& d) {
  core::json::ObjectReader o(in, d);
  v = SensorKeyCache::Entry{o.required<SensorKeyCache::Identity>("identity"),
                            o.required<std::vector<SensorKeys::Group>>("groups")};
}

}  // namespace ombrelith::sensors
