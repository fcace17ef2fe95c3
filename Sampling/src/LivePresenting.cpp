/*
 * Decides whether the user is in a call, mirroring the screen or presenting, records which apps
 * use the camera and microphone over time, and reads the notifications sent in a time span. The
 * system is reached through function members and platform calls, so a reader can be replaced or
 * left unset. The sensor record grows only when sensorsInUse is called, and a mutex guards it
 * because reads share it. Notification readings keep "nothing sent" apart from "could not be
 * read".
 */
#include "Sampling/LivePresenting.h"

#include "Platform/DeviceUse.h"
#include "Platform/DisplayState.h"
#include "Platform/NotificationMonitor.h"
#include "Platform/SoundServerCapture.h"

namespace ombrelith::sampling {

LivePresenting::MicrophoneServer LivePresenting::liveMicrophoneServer() {
  return [] { return platform::soundServerCaptureRunning(); };
}

// The server's "no" is final; only an unset server or an empty answer leads on to the capture
// streams.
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

// Both conditions are needed: a slide show app in a normal window is being edited, and another app
// in full screen may be a film or a game.
bool LivePresenting::isPresenting(const std::optional<platform::ActiveWindow>& active) {
  return active && active->fullscreen && slideShowApps().contains(active->windowClass.name);
}

bool LivePresenting::isPresenting() {
  if (!display_) return false;
  const auto state = display_();
  return state && isPresenting(state->activeWindow);
}

// The order sets the rank: a call wins over mirroring, and mirroring over a slide show. The
// display is not read at all during a call, and a display that cannot be read gives no reason.
std::optional<core::PresentingReason> LivePresenting::reason() {
  if (microphoneInUse(roots_, server_) || cameraInUse(roots_)) return core::PresentingReason::call;
  // One reading answers both display questions.
  const auto state = display_ ? display_() : std::nullopt;
  if (!state) return std::nullopt;
  if (platform::mainOutputMirrored(state->outputs)) return core::PresentingReason::mirroring;
  if (isPresenting(state->activeWindow)) return core::PresentingReason::presenting;
  return std::nullopt;
}

LiveSensorActivity::RecordingApps LiveSensorActivity::liveRecordingApps() {
  return [] { return platform::soundServerRecordingApps(); };
}

// The camera holders are built from the member roots_, since the parameter has been moved from by
// then; this needs roots_ to be declared before cameraHolders_.
LiveSensorActivity::LiveSensorActivity(platform::SystemRoots roots, ChangesRead changes,
                                       LivePresenting::MicrophoneServer server, RecordingApps apps, Clock clock)
    : roots_(std::move(roots)),
      cameraHolders_("/dev/video", roots_),
      changes_(std::move(changes)),
      server_(std::move(server)),
      apps_(std::move(apps)),
      clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return core::ReferenceClock::now(); };
}

// Lists who uses which sensor at this moment. Being a set, it merges several processes with the
// same identity into one use. An empty list of recording apps is an answer, meaning no microphone
// use; only a missing list leads to the plain yes-or-no check, whose use names nobody.
std::set<core::SensorUse> LiveSensorActivity::usesNow() {
  using core::PrivacySensor;
  std::set<core::SensorUse> uses;
  for (const auto pid : cameraHolders_.holders())
    uses.insert(core::SensorUse{PrivacySensor::camera, platform::processAppIdentity(pid, roots_)});
  const auto recording = apps_ ? apps_() : std::nullopt;
  if (recording) {
    for (const auto& app : *recording) {
      std::optional<std::string> who;
      // The identity of the process is tried first, then the binary, then the name, as in
      // "other:arecord". If all three fail, the use is still entered without a name, so the
      // microphone counts as in use.
      if (app.pid > 0) who = platform::processAppIdentity(app.pid, roots_);
      if (!who && !app.binary.empty()) who = "other:" + app.binary;
      if (!who && !app.name.empty()) who = "other:" + app.name;
      uses.insert(core::SensorUse{PrivacySensor::microphone, std::move(who)});
    }
  } else if (LivePresenting::microphoneInUse(roots_, server_)) {
    uses.insert(core::SensorUse{PrivacySensor::microphone, std::nullopt});
  }
  return uses;
}

// Returns the sensors in use and, as a side effect, adds to the record when the uses differ from
// the last ones. The system is read before the lock is taken, so that read() need not wait for it.
std::set<core::PrivacySensor> LiveSensorActivity::sensorsInUse() {
  auto uses = usesNow();
  std::set<core::PrivacySensor> sensors;
  for (const auto& use : uses) sensors.insert(use.sensor);
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  // The first call adds an entry even if nothing is in use, which gives the record a starting
  // state. Later calls with the same uses add nothing.
  if (!lastUses_ || *lastUses_ != uses) {
    // Copied here and moved on the next line; the other way round the record would get an emptied
    // set.
    record_.push_back({now, uses});
    lastUses_ = std::move(uses);
    // The newest change stays however old: it says what is in use now.
    const auto oldest = now - core::ReferenceClock::duration(keptSeconds);
    while (record_.size() > 1 && record_.front().at < oldest) record_.erase(record_.begin());
  }
  return sensors;
}

std::optional<std::vector<core::SensorChange>> LiveSensorActivity::read(core::Date from, core::Date to) {
  // A reader that was passed in replaces the own record completely, and its empty answer is handed
  // on. The own record answers with a list, which may be empty.
  if (changes_) return changes_(from, to);
  std::lock_guard lock(mutex_);
  std::vector<core::SensorChange> found;
  for (const auto& change : record_)
    if (change.at >= from) found.push_back(change);
  return found;
}

LiveNotificationLog::LiveNotificationLog(EventsRead events) : events_(std::move(events)) {
  if (events_) return;
  // The monitor starts with the first live log, at launch, and keeps what
  // the session bus carried since; without a bus to watch, unreadable.
  events_ = [monitor = platform::NotificationMonitor::session()](
                core::Date from, core::Date to) -> std::optional<std::vector<core::NotificationEvent>> {
    // A missing monitor and a failed query both give an empty optional, which read() reports as
    // unreadable; a quiet time span gives an empty list instead.
    if (!monitor) return std::nullopt;
    auto sent = monitor->between(from, to);
    if (!sent) return std::nullopt;
    std::vector<core::NotificationEvent> events;
    events.reserve(sent->size());
    for (auto& one : *sent) events.push_back({one.at, std::move(one.sender)});
    return events;
  };
}

core::NotificationLogReading LiveNotificationLog::read(core::Date from, core::Date to) {
  auto events = events_(from, to);
  if (!events) return core::NotificationLogReading::unreadable();
  return core::NotificationLogReading::read(std::move(*events));
}

}  // namespace ombrelith::sampling
