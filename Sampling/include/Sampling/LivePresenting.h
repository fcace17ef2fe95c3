#pragma once

// Three small live sources about what the person at the machine is doing:
// whether it counts as presenting (in a call: a microphone or camera
// running), which privacy sensors are in use, and the system's records of
// sensor use and delivered notifications over a time range.
//
// On Linux the camera is in use when a process holds a /dev/video node open.
// The microphone is in use when the sound server says an application records
// from one (a source output not paused); where no server answers in a
// moment, when a sound card's capture stream runs. Whether the
// main display is mirrored and whether a slide show fills a screen are known
// only to the display server; without a link to it they never apply, so
// presenting means a call here. The two histories come from the system log
// tool, which Linux does not have: they answer unreadable.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Privacy/NotificationEvents.h"
#include "Core/Privacy/PresentingReason.h"
#include "Core/Privacy/SensorChanges.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class LivePresenting final : public core::PresentingSource {
 public:
  // The sound server's answer on recording; absent when none answered.
  using MicrophoneServer = std::function<std::optional<bool>()>;
  static MicrophoneServer liveMicrophoneServer();

  explicit LivePresenting(platform::SystemRoots roots = {}, MicrophoneServer server = liveMicrophoneServer())
      : roots_(std::move(roots)), server_(std::move(server)) {}

  // call when a microphone or camera runs (the camera is asked only when the
  // microphone is not); nothing otherwise.
  std::optional<core::PresentingReason> reason() override;

  // The server's answer when it gives one, else the sound cards' capture streams.
  static bool microphoneInUse(const platform::SystemRoots& roots = {},
                              const MicrophoneServer& server = liveMicrophoneServer());
  static bool cameraInUse(const platform::SystemRoots& roots = {});

 private:
  platform::SystemRoots roots_;
  MicrophoneServer server_;
};

class LiveSensorActivity final : public core::SensorActivitySource {
 public:
  using ChangesRead = std::function<std::optional<std::vector<core::SensorChange>>(core::Date from, core::Date to)>;

  explicit LiveSensorActivity(platform::SystemRoots roots = {}, ChangesRead changes = {},
                              LivePresenting::MicrophoneServer server = LivePresenting::liveMicrophoneServer());

  // camera, then microphone, as each is in use now.
  std::set<core::PrivacySensor> sensorsInUse() override;
  // The log's changes as they are; nothing when the log cannot be read.
  std::optional<std::vector<core::SensorChange>> read(core::Date from, core::Date to) override;

 private:
  platform::SystemRoots roots_;
  ChangesRead changes_;
  LivePresenting::MicrophoneServer server_;
};

class LiveNotificationLog final : public core::NotificationLogSource {
 public:
  using EventsRead = std::function<std::optional<std::vector<core::NotificationEvent>>(core::Date from, core::Date to)>;

  explicit LiveNotificationLog(EventsRead events = {});

  // read with the events (an empty list when none were delivered), or
  // unreadable when the log could not be read.
  core::NotificationLogReading read(core::Date from, core::Date to) override;

 private:
  EventsRead events_;
};

}  // namespace ombrelith::sampling
