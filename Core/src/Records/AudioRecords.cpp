/*
 * Holds the JSON coding of the audio records. The setting and output device use the shared macro,
 * while AudioClient is coded by hand so that it can supply defaults and be built through its make
 * function.
 */
#include "Core/Records/AudioRecords.h"

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

OMBRELITH_JSON_FIELDS(AudioAppSetting);

// The keys must match those read in fromJSON below; a renamed required key would make saved
// clients unreadable.
void toJSON(json::Value& out, const AudioClient& c, json::Encoder& e) {
  json::ObjectWriter(out, e)
      .field("pid", c.pid)
      .field("app", c.app)
      .field("volume", c.volume)
      .field("isMuted", c.isMuted)
      .field("outputDeviceUID", c.outputDeviceUID)
      .field("settingsKey", c.settingsKey)
      .field("needsPermission", c.needsPermission);
}

// Clients written before the mute, settings-key and permission fields existed
// still read: each has a default when its key is missing.
void fromJSON(const json::Value& in, AudioClient& c, json::Decoder& d) {
  json::ObjectReader o(in, d);
  auto pid = o.required<std::int32_t>("pid");
  auto app = o.required<std::string>("app");
  auto volume = o.required<double>("volume");
  auto isMuted = o.value<bool>("isMuted", false);
  auto outputDeviceUID = o.optional<std::string>("outputDeviceUID");
  auto settingsKey = o.optional<std::string>("settingsKey");
  auto needsPermission = o.value<bool>("needsPermission", false);
  // Built in one step from all the fields, so a new field must be added here, to the reads above
  // and to toJSON.
  c = AudioClient::make(pid, std::move(app), volume, isMuted, std::move(outputDeviceUID), std::move(settingsKey),
                        needsPermission);
}

OMBRELITH_JSON_FIELDS(AudioOutputDevice);

}  // namespace ombrelith::core
