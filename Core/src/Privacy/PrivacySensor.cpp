/*
 * Gives each privacy sensor its short code, symbol name and localized title, and finds a sensor
 * again from its code. The codes are the stable text form, used inside SensorUse's encoding, while
 * titles change with the language.
 */
#include "Core/Privacy/PrivacySensor.h"

#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

// Changing a code makes text encoded earlier unreadable. Codes must be distinct and free of ':'
// and ',', which separate the parts of encoded uses.
std::string_view code(PrivacySensor sensor) {
  switch (sensor) {
    case PrivacySensor::camera: return "cam";
    case PrivacySensor::microphone: return "mic";
    case PrivacySensor::screen: return "scr";
    case PrivacySensor::location: return "loc";
  }
  return {};
}

// Searches code() itself, so the two directions can't drift apart. Unknown or empty text gives
// nothing.
std::optional<PrivacySensor> privacySensorFromCode(std::string_view text) {
  for (auto sensor : allCases<PrivacySensor>())
    if (code(sensor) == text) return sensor;
  return std::nullopt;
}

std::string_view symbol(PrivacySensor sensor) {
  switch (sensor) {
    case PrivacySensor::camera: return "video.fill";
    case PrivacySensor::microphone: return "mic.fill";
    case PrivacySensor::screen: return "rectangle.dashed.badge.record";
    case PrivacySensor::location: return "location.fill";
  }
  return {};
}

std::string title(PrivacySensor sensor) {
  switch (sensor) {
    // Translator: privacy sensor.
    case PrivacySensor::camera: return localized("Camera");
    // Translator: privacy sensor.
    case PrivacySensor::microphone: return localized("Microphone");
    // Translator: privacy sensor: an app recording the screen.
    case PrivacySensor::screen: return localized("Screen recording");
    // Translator: privacy sensor: an app reading where the computer is.
    case PrivacySensor::location: return localized("Location");
  }
  return {};
}

}  // namespace ombrelith::core
