#pragma once

// Three small live sources about what the person at the machine is doing:
// whether it counts as presenting (in a call, showing a mirrored display, or
// running a slide show), which privacy sensors are in use, and the system's
// records of sensor use and delivered notifications over a time range.
//
// On Linux the camera is in use when a process holds a /dev/video node open.
// The microphone is in use when the sound server says an application records
// from one (a source output not paused); where no server answers in a
// moment, when a sound card's capture stream runs. Whether the main display
// is mirrored and whether a slide show fills a screen come from the X11
// display server (the platform's display state); in a Wayland session it
// tells neither, so there presenting means a call. The sensor history comes
// from the system log tool, which Linux does not have: it answers
// unreadable. The notification history is what a monitor of the session bus
// saw sent since launch (unreadable without a session bus).

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Privacy/NotificationEvents.h"
#include "Core/Privacy/PresentingReason.h"
#include "Core/Privacy/SensorChanges.h"
#include "Platform/DeviceUse.h"
#include "Platform/DisplayState.h"
#include "Platform/SoundServerCapture.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class LivePresenting final : public core::PresentingSource {
 public:
  // The sound server's answer on recording; absent when none answered.
  using MicrophoneServer = std::function<std::optional<bool>()>;
  static MicrophoneServer liveMicrophoneServer();

  // The display server's state now; absent when none answers.
  using DisplayRead = std::function<std::optional<platform::DisplayState>()>;
  static DisplayRead liveDisplay();

  explicit LivePresenting(platform::SystemRoots roots = {}, MicrophoneServer server = liveMicrophoneServer(),
                          DisplayRead display = liveDisplay())
      : roots_(std::move(roots)), server_(std::move(server)), display_(std::move(display)) {}

  // The first that applies: call when a microphone or camera runs (the
  // camera is asked only when the microphone is not); mirroring when the
  // main output shows the same area as another; presenting when a slide
  // show fills a screen; nothing otherwise.
  std::optional<core::PresentingReason> reason() override;

  // Whether a slide-show app's window fills a screen now.
  bool isPresenting();
  // The rule over a reading: the active window is a slide-show app's and is
  // fullscreen. A slide-show app is known by its window class, the name its
  // desktop entry gives (`StartupWMClass`); any other app filling a screen
  // (a video, a game) is no presentation.
  static bool isPresenting(const std::optional<platform::ActiveWindow>& active);
  // The window classes of slide-show apps, matched exactly.
  static const std::set<std::string, std::less<>>& slideShowApps();

  // The server's answer when it gives one, else the sound cards' capture streams.
  static bool microphoneInUse(const platform::SystemRoots& roots = {},
                              const MicrophoneServer& server = liveMicrophoneServer());
  static bool cameraInUse(const platform::SystemRoots& roots = {});

 private:
  platform::SystemRoots roots_;
  MicrophoneServer server_;
  DisplayRead display_;
};

// Which sensors are in use, and by which apps: the camera by each process
// holding a video device, the microphone by each application the sound
// server says records (without a server's answer, a running capture stream
// with no app). Linux keeps no record of sensor use, so the source keeps its
// own: each check that finds another set of uses than the one before adds a
// change, kept for two days, and read() answers from it.
class LiveSensorActivity final : public core::SensorActivitySource {
 public:
  using ChangesRead = std::function<std::optional<std::vector<core::SensorChange>>(core::Date from, core::Date to)>;
  // The applications recording, as the sound server names them; absent when
  // no server answered.
  using RecordingApps = std::function<std::optional<std::vector<platform::RecordingApp>>()>;
  static RecordingApps liveRecordingApps();
  using Clock = std::function<core::Date()>;
  static constexpr double keptSeconds = 172'800;

  // `changes`: a record to read in place of the source's own. `apps`, when
  // it answers, is asked in place of `server`.
  explicit LiveSensorActivity(platform::SystemRoots roots = {}, ChangesRead changes = {},
                              LivePresenting::MicrophoneServer server = LivePresenting::liveMicrophoneServer(),
                              RecordingApps apps = liveRecordingApps(), Clock clock = {});

  // camera, then microphone, as each is in use now; the uses are noted in
  // the record when they changed.
  std::set<core::PrivacySensor> sensorsInUse() override;
  // The uses now, each with its app where one is known.
  std::set<core::SensorUse> usesNow();
  // The changes noted from `from` on (none can lie after the call), or the
  // outside record's answer.
  std::optional<std::vector<core::SensorChange>> read(core::Date from, core::Date to) override;

 private:
  platform::SystemRoots roots_;
  // The camera's holders, kept between checks so that a check reads again
  // only what can have changed since the last.
  platform::DeviceHolderWatch cameraHolders_;
  ChangesRead changes_;
  LivePresenting::MicrophoneServer server_;
  RecordingApps apps_;
  Clock clock_;
  std::mutex mutex_;
  std::optional<std::set<core::SensorUse>> lastUses_;
  std::vector<core::SensorChange> record_;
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
