#include "Core/Analyses/CallTime.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

namespace {

// Seconds of a call between two dates; never negative.
double overlap(const SensorMoment& call, double from, double to, double now) {
  const double start = std::max(from, referenceSeconds(call.start));
  const double end = std::min({to, referenceSeconds(call.end.value_or(dateFromReference(now))), now});
  const double length = end - start;
  return length > 0 ? length : 0;
}

}  // namespace

const std::set<std::string>& CallTime::notCalls() {
  // An app is known by its desktop id, or by "other:" and its executable's
  // name when it runs outside an app scope; the kernel cuts that name to 15
  // bytes, so a longer one is listed both ways.
  static const std::set<std::string> apps = [] {
    std::set<std::string> ids{
        // Sound and screen recorders, audio editors and camera apps.
        "org.gnome.SoundRecorder",
        "audacity",
        "org.audacityteam.Audacity",
        "ardour",
        "com.obsproject.Studio",
        "simplescreenrecorder",
        "io.github.seadve.Kooha",
        "kazam",
        "vokoscreenNG",
        "org.kde.spectacle",
        "org.gnome.Cheese",
        "org.gnome.Snapshot",
        // Dictation.
        "net.mkiol.SpeechNote",
        // Tools that hold the microphone to process or meter it.
        "com.github.wwmm.easyeffects",
        "org.pulseaudio.pavucontrol",
    };
    constexpr const char* executables[] = {
        "arecord",    "parecord", "pw-record",   "pw-cat", "rec",          "ffmpeg",  "gst-launch-1.0",
        "obs",        "audacity", "ardour",      "simplescreenrecorder",   "kooha",   "vokoscreenNG",
        "wf-recorder", "gpu-screen-recorder", "spectacle", "cheese", "snapshot", "nerd-dictation", "numen",
        "easyeffects", "pavucontrol",
    };
    for (std::string name : executables) {
      ids.insert("other:" + name);
      ids.insert("other:" + name.substr(0, 15));
    }
    return ids;
  }();
  return apps;
}

std::vector<SensorMoment> CallTime::calls(const std::vector<SensorSession>& sessions, Date now) {
  std::vector<SensorMoment> out;
  for (auto& m : SensorMoment::moments(sessions, now)) {
    const bool microphone = std::find(m.sensors.begin(), m.sensors.end(), PrivacySensor::microphone) != m.sensors.end();
    const bool otherUse = m.app && notCalls().contains(*m.app);
    const double length = referenceSeconds(m.end.value_or(now)) - referenceSeconds(m.start);
    if (microphone && !otherUse && length >= minimum) out.push_back(std::move(m));
  }
  return out;
}

std::vector<DayTotal> CallTime::perDay(const std::vector<SensorMoment>& calls, std::int64_t days, Date now,
                                       const LocalCalendar& calendar) {
  std::vector<DayTotal> out;
  if (days <= 0 || !std::isfinite(referenceSeconds(now))) return out;
  // More days than any calendar holds ask for nothing more.
  days = std::min<std::int64_t>(days, 1'000'000);
  const Date today = calendar.startOfDay(now);
  for (std::int64_t k = days - 1; k >= 0; --k) {
    const Date day = calendar.addingDays(today, -static_cast<int>(k));
    const Date next = calendar.addingDays(day, 1);
    double total = 0;
    for (const auto& c : calls) total += overlap(c, referenceSeconds(day), referenceSeconds(next), referenceSeconds(now));
    out.push_back({day, total});
  }
  return out;
}

std::vector<CallTime::AppSeconds> CallTime::byApp(const std::vector<SensorMoment>& calls, Date from, Date now) {
  std::map<std::string, double> perApp;
  double appless = 0;
  for (const auto& c : calls) {
    const double s = overlap(c, referenceSeconds(from), referenceSeconds(now), referenceSeconds(now));
    if (c.app)
      perApp[*c.app] += s;
    else
      appless += s;
  }
  std::vector<AppSeconds> out;
  for (const auto& [app, s] : perApp)
    if (s > 0) out.push_back({app, s});
  // Stable over the map's bundle-identifier order, so equal seconds come by id.
  std::stable_sort(out.begin(), out.end(),
                   [](const AppSeconds& a, const AppSeconds& b) { return a.seconds > b.seconds; });
  if (appless > 0) out.push_back({std::nullopt, appless});
  return out;
}

}  // namespace ombrelith::core
