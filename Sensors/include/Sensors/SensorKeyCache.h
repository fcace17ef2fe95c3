#pragma once

// The chosen sensor groups, remembered in the preferences under
// "sensorKeyCache" for one machine model, kernel release and processor, so
// later launches on the same machine and system skip the full sensor scan.
// One entry is kept; writing replaces it. Used on the sampling thread only
// (the preferences store itself may be used from any thread).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Sensors/SensorKeys.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::sensors {

class SensorKeyCache {
 public:
  static constexpr std::string_view preferenceKey = "sensorKeyCache";

  struct Identity {
    std::string model;    // the machine's model
    std::string osBuild;  // the kernel release
    std::string chip;     // the processor's brand text the sampler works with

    friend bool operator==(const Identity&, const Identity&) = default;
  };

  struct Entry {
    Identity identity;
    std::vector<SensorKeys::Group> groups;

    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit SensorKeyCache(core::Preferences& defaults) : defaults_(&defaults) {}

  // The stored groups (an empty list included) when the stored entry belongs
  // to exactly this identity; nothing when there is no entry, it is not a
  // readable entry, or it belongs to another identity.
  std::optional<std::vector<SensorKeys::Group>> groups(const Identity& identity) const;

  // Replaces the stored entry. A store that cannot be written is passed over:
  // the next launch simply scans again.
  void store(const std::vector<SensorKeys::Group>& groups, const Identity& identity);

 private:
  core::Preferences* defaults_;
};
OMBRELITH_RECORD(SensorKeyCache::Identity, model, osBuild, chip);
OMBRELITH_RECORD(SensorKeyCache::Entry, identity, groups);

OMBRELITH_JSON_CODING(SensorKeyCache::Identity);
OMBRELITH_JSON_CODING(SensorKeyCache::Entry);

}  // namespace ombrelith::sensors
