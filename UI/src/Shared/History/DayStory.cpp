/*
 * Loads the story of one day and turns its events into words, symbols and colours.
 * DayStoryLoader::load() filters the crash reports, has the reader build the story from the stores
 * in DayStorySources, and looks up display names for the apps in sensor events. The functions in
 * DayEventWords then pass each event to one of three visitors, for its text, its symbol or its
 * tint. A tint is a role rather than a colour: color() settles it later for the current palette
 * and scheme. The names gathered while loading are what text() needs to show a sensor's app by
 * name.
 */
#include "UI/Shared/History/DayStory.h"

#include <algorithm>

#include "Core/Analyses/DayStoryReader.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "Foundation/Texts.h"
#include "Platform/DesktopEntries.h"
#include "UI/Foundation/Customization.h"
#include "UI/Shared/History/EarlierSlowdowns.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// Marks a sensor app that carries its display name instead of an ID: "other:Recorder" is shown as
// "Recorder" and is never looked up.
constexpr std::string_view storyOtherPrefix = "other:";

bool storyHolds(const std::vector<core::PrivacySensor>& sensors, core::PrivacySensor sensor) {
  return std::find(sensors.begin(), sensors.end(), sensor) != sensors.end();
}

std::string storyPercent(double value) { return core::Formatters::percent(value, 0); }

// Tries the sources from least to most work: no app at all, a name carried behind the prefix, a
// name found while loading, and last the bare ID, so an app whose lookup failed is still
// identified.
std::string storySensorAppName(const core::DayEvent::Sensor& sensor, const std::map<std::string, std::string>& names) {
  if (!sensor.app) return uiText("An app");
  if (sensor.app->starts_with(storyOtherPrefix)) return sensor.app->substr(storyOtherPrefix.size());
  const auto found = names.find(*sensor.app);
  return found != names.end() ? found->second : *sensor.app;
}

// std::visit needs an overload for every kind of event, so a new kind has to be added here, in
// StorySymbol and in StoryTint before the code compiles. The names are held by reference, so the
// map must outlive the visitor; text() uses it within a single call.
struct StoryWords {
  const std::map<std::string, std::string>& names;

  std::string operator()(const core::DayEvent::Wake& wake) const {
    // A cause of "other" is left out, as "Woke up: Something else" would say no more than "Woke
    // up".
    if (wake.cause && *wake.cause != core::WakeCause::other)
      return uiText("Woke up: %@", DayEventWords::wakeTitle(*wake.cause));
    return uiText("Woke up");
  }
  std::string operator()(const core::DayEvent::Sleep&) const { return uiText("Went to sleep"); }
  std::string operator()(const core::DayEvent::Busy& busy) const {
    return uiText("Busy, the processor up to %@", storyPercent(busy.peak));
  }
  std::string operator()(const core::DayEvent::Slowdown& slowdown) const {
    // Only the first cause is named, even when there are several. An empty list counts as the
    // processor, which also keeps front() from being called on an empty vector.
    return uiText("Slowdown: %@", title(slowdown.causes.empty() ? core::SlowSpell::Cause::cpu : slowdown.causes.front()));
  }
  std::string operator()(const core::DayEvent::Unplugged& event) const {
    // The level is optional, and an event without one drops the figure rather than showing 0%.
    return event.level ? uiText("Unplugged at %@", storyPercent(*event.level)) : uiText("Unplugged");
  }
  std::string operator()(const core::DayEvent::PluggedIn& event) const {
    return event.level ? uiText("Plugged in at %@", storyPercent(*event.level)) : uiText("Plugged in");
  }
  std::string operator()(const core::DayEvent::Download& download) const {
    return uiText("Downloaded %@", core::Formatters::bytes(download.bytes));
  }
  std::string operator()(const core::DayEvent::AlertFired& alert) const {
    // Repeats are folded into one line: a count of 3 adds "×3" to the title, while 0 or 1 leaves
    // the title alone.
    if (alert.count < 2) return alert.title;
    return alert.title + " \u00d7" + core::Formatters::number(static_cast<double>(alert.count), 0);
  }
  std::string operator()(const core::DayEvent::Crash& crash) const {
    return crash.hang ? uiText("%@ stopped responding", crash.app) : uiText("%@ quit unexpectedly", crash.app);
  }
  std::string operator()(const core::DayEvent::Agent& agent) const {
    return agent.project.empty() ? agent.name : uiText("%@ in %@", agent.name, agent.project);
  }
  std::string operator()(const core::DayEvent::Network& network) const {
    switch (network.kind) {
      case core::NetworkKind::ethernet:
        return uiText("On Ethernet");
      case core::NetworkKind::hotspot:
        return uiText("On a metered connection");
      case core::NetworkKind::vpn:
        return uiText("On a VPN");
      case core::NetworkKind::offline:
        return uiText("Lost the network connection");
      // Wi-Fi, cellular, other and asleep need no wording of their own here and take the general
      // title of their kind.
      default:
        return core::title(network.kind);
    }
  }
  std::string operator()(const core::DayEvent::Note& note) const { return note.text; }
  std::string operator()(const core::DayEvent::Sensor& sensor) const {
    using core::PrivacySensor;
    const auto name = storySensorAppName(sensor, names);
    const auto& list = sensor.sensors;
    const bool camera = storyHolds(list, PrivacySensor::camera), microphone = storyHolds(list, PrivacySensor::microphone);
    // The pair has to be tested first, or the camera line below would claim it and drop the
    // microphone.
    if (camera && microphone) return uiText("%@ used the camera and microphone", name);
    if (camera) return uiText("%@ used the camera", name);
    if (microphone) return uiText("%@ used the microphone", name);
    // Only a screen recording is worded as one: a location use, or a list
    // that names no sensor, is said as what it was.
    if (storyHolds(list, PrivacySensor::screen)) return uiText("%@ recorded the screen", name);
    if (storyHolds(list, PrivacySensor::location)) return uiText("%@ used your location", name);
    return uiText("%@ used a privacy sensor", name);
  }
};

struct StorySymbol {
  std::string_view operator()(const core::DayEvent::Wake&) const { return "sun.max"; }
  std::string_view operator()(const core::DayEvent::Sleep&) const { return "moon.zzz"; }
  std::string_view operator()(const core::DayEvent::Busy&) const { return "cpu"; }
  std::string_view operator()(const core::DayEvent::Slowdown&) const { return "tortoise"; }
  std::string_view operator()(const core::DayEvent::Unplugged&) const { return "battery.75percent"; }
  std::string_view operator()(const core::DayEvent::PluggedIn&) const { return "powerplug"; }
  std::string_view operator()(const core::DayEvent::Download&) const { return "arrow.down.circle"; }
  std::string_view operator()(const core::DayEvent::AlertFired&) const { return "bell"; }
  std::string_view operator()(const core::DayEvent::Crash&) const { return "exclamationmark.triangle"; }
  std::string_view operator()(const core::DayEvent::Agent&) const { return "sparkles"; }
  std::string_view operator()(const core::DayEvent::Network& network) const {
    // Without a default, compilers that check switches over enums can point out a kind that was
    // added and not handled. The return after the switch covers a value outside the enum.
    switch (network.kind) {
      case core::NetworkKind::wifi:
        return "wifi";
      case core::NetworkKind::ethernet:
        return "cable.connector";
      case core::NetworkKind::hotspot:
        return "personalhotspot";
      case core::NetworkKind::vpn:
        return "lock.shield";
      case core::NetworkKind::cellular:
        return "antenna.radiowaves.left.and.right";
      case core::NetworkKind::other:
        return "network";
      case core::NetworkKind::offline:
        return "wifi.slash";
      case core::NetworkKind::asleep:
        return "moon.zzz";
    }
    return "network";
  }
  std::string_view operator()(const core::DayEvent::Note&) const { return "note.text"; }
  std::string_view operator()(const core::DayEvent::Sensor& sensor) const {
    using core::PrivacySensor;
    // Has to come before front() below, which is undefined on an empty vector.
    if (sensor.sensors.empty()) return "mic.fill";
    // The camera wins wherever it stands in the list; without it, the first sensor decides.
    if (storyHolds(sensor.sensors, PrivacySensor::camera)) return "video.fill";
    switch (sensor.sensors.front()) {
      case PrivacySensor::screen:
        return "rectangle.dashed.badge.record";
      case PrivacySensor::location:
        return "location.fill";
      default:
        return "mic.fill";
    }
  }
};

// Picks a role for each kind of event. Busy, power and traffic follow the user's metric palette in
// color(), while the other tints keep the same system colour in every palette.
struct StoryTint {
  EventTint operator()(const core::DayEvent::Wake&) const { return EventTint::orange; }
  EventTint operator()(const core::DayEvent::Sleep&) const { return EventTint::indigo; }
  EventTint operator()(const core::DayEvent::Busy&) const { return EventTint::busy; }
  EventTint operator()(const core::DayEvent::Slowdown&) const { return EventTint::red; }
  EventTint operator()(const core::DayEvent::Unplugged&) const { return EventTint::power; }
  EventTint operator()(const core::DayEvent::PluggedIn&) const { return EventTint::power; }
  EventTint operator()(const core::DayEvent::Download&) const { return EventTint::traffic; }
  EventTint operator()(const core::DayEvent::AlertFired&) const { return EventTint::yellow; }
  EventTint operator()(const core::DayEvent::Crash&) const { return EventTint::red; }
  EventTint operator()(const core::DayEvent::Agent&) const { return EventTint::orange; }
  EventTint operator()(const core::DayEvent::Network& network) const {
    // Losing the connection stands out in red; any other network change is coloured like traffic.
    return network.kind == core::NetworkKind::offline ? EventTint::red : EventTint::traffic;
  }
  EventTint operator()(const core::DayEvent::Note&) const { return EventTint::purple; }
  EventTint operator()(const core::DayEvent::Sensor&) const { return EventTint::green; }
};

QColor storyGrey(double level) { return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level)); }
QColor storyRGB(double r, double g, double b) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}

}  // namespace

// Collects what a load needs into one value that can be copied to a worker, so that the load
// itself doesn't have to reach into the page services or the live metrics. appName is not assigned
// here.
DayStorySources DayStorySources::from(PageServices& services, LiveMetrics& metrics) {
  DayStorySources sources;
  sources.history = services.history();
  sources.alertLog = services.alertLog();
  sources.crashReports = services.sources().crashReports;
  sources.versions = services.sources().installedVersions;
  sources.hasBattery = metrics.hardware().hasBattery;
  return sources;
}

// Searches the data folders and reads the entry anew on each call, so callers should keep the
// answer. A missing file, an unreadable entry and an empty name all give nullopt, so a blank can't
// replace the ID.
std::optional<std::string> DayStorySources::desktopAppName(const std::string& desktopID) {
  const auto folders = platform::dataFoldersFromEnvironment();
  const auto file = platform::findDesktopFile(desktopID, folders);
  if (!file) return std::nullopt;
  const auto entry = platform::readDesktopEntry(*file);
  if (!entry || !entry->name || entry->name->empty()) return std::nullopt;
  return entry->name;
}

LoadedDay DayStoryLoader::load(core::Date day, core::Date now, const DayStorySources& sources,
                               const core::LocalCalendar& calendar) {
  LoadedDay loaded;
  // Without a history there is nothing to read, and the caller gets an empty story instead of an
  // error.
  if (!sources.history) return loaded;
  const core::Date dayStart = calendar.startOfDay(day);
  std::vector<core::CrashReport> reports;
  // Crash reports are optional: with no source the list stays empty and the story is still built
  // from the rest.
  if (sources.crashReports) reports = sources.crashReports->reports(dayStart);
  // The version lookup is fetched once per load and shared by all the reports. The filter runs
  // before the reader, so a report it drops never becomes an event of the day.
  const auto lookup = sources.versions ? sources.versions() : CrashFilter::VersionLookup{};
  const auto kept = CrashFilter::forInstalledVersions(reports, lookup);
  loaded.story = core::DayStoryReader::read(day, now, *sources.history, sources.hasBattery, sources.alertLog.get(), kept,
                                            calendar);
  if (!sources.appName) return loaded;
  // Resolves names here, during the load, because a lookup may have to read files and text()
  // should only need the map.
  for (const auto& event : loaded.story.events) {
    const auto* sensor = std::get_if<core::DayEvent::Sensor>(&event.kind);
    // Skips events that aren't about sensors, sensors without an app, names carried behind the
    // prefix, and IDs already resolved. An app that used the camera five times is thus looked up
    // once if the first lookup finds a name.
    if (!sensor || !sensor->app || sensor->app->starts_with(storyOtherPrefix) || loaded.sensorNames.contains(*sensor->app))
      continue;
    // A failed lookup stores nothing, so the next event of that app tries again and the text falls
    // back to the ID.
    if (auto name = sources.appName(*sensor->app)) loaded.sensorNames.emplace(*sensor->app, std::move(*name));
  }
  return loaded;
}

namespace DayEventWords {

std::string wakeTitle(core::WakeCause cause) {
  switch (cause) {
    case core::WakeCause::lid:
      return uiText("Lid opened");
    case core::WakeCause::powerButton:
      return uiText("Power button");
    case core::WakeCause::keyboardOrTrackpad:
      return uiText("Keyboard or trackpad");
    case core::WakeCause::powerAdapter:
      return uiText("Power adapter connected");
    case core::WakeCause::network:
      return uiText("Network access");
    case core::WakeCause::bluetooth:
      return uiText("A Bluetooth device");
    case core::WakeCause::usb:
      return uiText("A USB device");
    case core::WakeCause::scheduled:
      return uiText("Scheduled: a timer set to wake the computer");
    // Leaves the switch for the shared answer below, which also covers a value outside the enum.
    case core::WakeCause::other:
      break;
  }
  return uiText("Something else");
}

// The names should be the sensorNames loaded with the same day; with an empty map, sensor events
// show the app's ID.
std::string text(const core::DayEvent& event, const std::map<std::string, std::string>& names) {
  return std::visit(StoryWords{names}, event.kind);
}

std::string_view symbol(const core::DayEvent& event) { return std::visit(StorySymbol{}, event.kind); }

EventTint tint(const core::DayEvent& event) { return std::visit(StoryTint{}, event.kind); }

// Most tints map straight to a system colour of the scheme. Busy, power and traffic look at the
// palette first: graphite gives each a slightly different grey, distinct gives each a fixed
// colour, and any other palette falls through to blue, green or teal. Busy, for instance, is grey
// at 0.62 in graphite and system blue by default.
QColor color(EventTint tint, MetricPalette palette, ColorScheme scheme) {
  const auto system = [scheme](SystemColor color) { return Tokens::Colors::system(color, scheme); };
  switch (tint) {
    case EventTint::orange:
      return system(SystemColor::orange);
    case EventTint::red:
      return system(SystemColor::red);
    case EventTint::green:
      return system(SystemColor::green);
    case EventTint::yellow:
      return system(SystemColor::yellow);
    case EventTint::purple:
      return system(SystemColor::purple);
    case EventTint::indigo:
      return system(SystemColor::indigo);
    case EventTint::busy:
      if (palette == MetricPalette::graphite) return storyGrey(0.62);
      if (palette == MetricPalette::distinct) return storyRGB(0.34, 0.71, 0.91);
      return system(SystemColor::blue);
    case EventTint::power:
      if (palette == MetricPalette::graphite) return storyGrey(0.60);
      if (palette == MetricPalette::distinct) return storyRGB(0.94, 0.89, 0.26);
      return system(SystemColor::green);
    case EventTint::traffic:
      if (palette == MetricPalette::graphite) return storyGrey(0.66);
      if (palette == MetricPalette::distinct) return storyRGB(0, 0.62, 0.45);
      return system(SystemColor::teal);
  }
  return system(SystemColor::gray);
}

// Reads the palette in force at the time of the call, so a colour kept by the caller goes stale
// when the user changes it.
QColor color(EventTint tint, ColorScheme scheme) { return color(tint, Tokens::customization().palette(), scheme); }

}  // namespace DayEventWords

}  // namespace ombrelith::ui
