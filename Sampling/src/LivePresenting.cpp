#include "Sampling/LivePresenting.h"

#include "Platform/DeviceUse.h"
#include "Platform/DisplayState.h"
#include "Platform/SoundServerCapture.h"
#include "PrivateAPIs/NotificationLog.h"
#include "PrivateAPIs/SensorIndicatorLog.h"

namespace ombrelith::sampling {

LivePresenting::MicrophoneServer LivePresenting::liveMicrophoneServer() {
  return [] { return platform::soundServerCaptureRunning(); };
}

bool LivePresenting::microphoneInUse(const platform::SystemRoots& roots, const MicrophoneServer& server) {
  // The server knows whether an application records; a card's stream may
  // run for the server alone (or stop while an application is paused).
  if (server)
    if (auto recording = server()) return *recording;
  return platform::anyCaptureStreamRunning(roots);
}

bool LivePresenting::cameraInUse(const platform::SystemRoots& roots) {
  return platform::anyProcessHoldsDevice("/dev/video", roots);
}

LivePresenting::DisplayRead LivePresenting::liveDisplay() {
  return [] { return platform::readDisplayState(); };
}

const std::set<std::string, std::less<>>& LivePresenting::slideShowApps() {
  // LibreOffice Impress: its windows carry the class its desktop entry
  // names. The presentation apps of other systems have no Linux version.
  static const std::set<std::string, std::less<>> apps{"libreoffice-impress"};
  return apps;
}

bool LivePresenting::isPresenting(const std::optional<platform::ActiveWindow>& active) {
  return active && active->fullscreen && slideShowApps().contains(active->windowClass.name);
}

bool LivePresenting::isPresenting() {
  if (!display_) return false;
  const auto state = display_();
  return state && isPresenting(state->activeWindow);
}

std::optional<core::PresentingReason> LivePresenting::reason() {
  if (microphoneInUse(roots_, server_) || cameraInUse(roots_)) return core::PresentingReason::call;
  // One reading answers both display questions.
  const auto state = display_ ? display_() : std::nullopt;
  if (!state) return std::nullopt;
  if (platform::mainOutputMirrored(state->outputs)) return core::PresentingReason::mirroring;
  if (isPresenting(state->activeWindow)) return core::PresentingReason::presenting;
  return std::nullopt;
}

LiveSensorActivity::LiveSensorActivity(platform::SystemRoots roots, ChangesRead changes,
                                       LivePresenting::MicrophoneServer server)
    : roots_(std::move(roots)), changes_(std::move(changes)), server_(std::move(server)) {
  if (!changes_)
    changes_ = [](core::Date from, core::Date to) { return privateapis::SensorIndicatorLog::changes(from, to); };
}

std::set<core::PrivacySensor> LiveSensorActivity::sensorsInUse() {
  std::set<core::PrivacySensor> sensors;
  if (LivePresenting::cameraInUse(roots_)) sensors.insert(core::PrivacySensor::camera);
  if (LivePresenting::microphoneInUse(roots_, server_)) sensors.insert(core::PrivacySensor::microphone);
  return sensors;
}

std::optional<std::vector<core::SensorChange>> LiveSensorActivity::read(core::Date from, core::Date to) {
  return changes_(from, to);
}

LiveNotificationLog::LiveNotificationLog(EventsRead events) : events_(std::move(events)) {
  if (!events_) events_ = [](core::Date from, core::Date to) { return privateapis::NotificationLog::events(from, to); };
}

core::NotificationLogReading LiveNotificationLog::read(core::Date from, core::Date to) {
  auto events = events_(from, to);
  if (!events) return core::NotificationLogReading::unreadable();
  return core::NotificationLogReading::read(std::move(*events));
}

}  // namespace ombrelith::sampling
