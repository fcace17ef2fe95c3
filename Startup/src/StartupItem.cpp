/*
 * Gives startup items their display titles, decides which of them can be switched on or off, opens
 * the folder that holds one, and converts the types to and from JSON. KeepAlive and
 * StartupSchedule are written as an object with one key that names the case, and
 * startupSingleCase() checks that shape before either is read. When decoding fails, the target
 * value keeps what it had.
 */
#include "Startup/StartupItem.h"

#include <sys/stat.h>

#include <algorithm>

#include "Core/Foundation/JsonCoding.h"
#include "Platform/ChildProcess.h"
#include "StartupTexts.h"

namespace ombrelith::startup {

namespace json = core::json;

// The switches in these title functions have no default, so a compiler can warn about an
// enumerator without a title; the empty string covers values outside the enumeration.
std::string title(StartupKind kind) {
  switch (kind) {
    case StartupKind::loginItem:
      return startupText("Autostart entry");
    case StartupKind::agent:
      return startupText("User service");
    case StartupKind::daemon:
      return startupText("System service");
    case StartupKind::appHelper:
      return startupText("App helper");
  }
  return {};
}

std::string title(StartupLocation location) {
  switch (location) {
    case StartupLocation::userLaunchAgents:
      return startupText("Your LaunchAgents folder");
    case StartupLocation::disabledByOmbrelith:
      return startupText("Disabled by Ombrelith");
    case StartupLocation::launchAgents:
      // A literal folder path, so it does not go through startupText() like the worded titles.
      return "/Library/LaunchAgents";
    case StartupLocation::launchDaemons:
      return "/Library/LaunchDaemons";
    case StartupLocation::appBundle:
      return startupText("Inside the app");
    case StartupLocation::serviceManagement:
      return startupText("Login Items");
  }
  return {};
}

std::string title(StartupState state) {
  switch (state) {
    case StartupState::on:
      return startupText("On");
    // StartupScanner::item also uses this state for an empty plist outside the disabled folder,
    // not just for one with its disabled key set.
    case StartupState::disabledInPlist:
      return startupText("Disabled in its file");
    case StartupState::turnedOffInSettings:
      return startupText("Turned off in Settings");
    case StartupState::disabledByOmbrelith:
      return startupText("Disabled by Ombrelith");
    case StartupState::notRegistered:
      return startupText("Not registered by the app");
    case StartupState::unknown:
      return startupText("Only Settings knows");
  }
  return {};
}

std::string title(StartupFlag::Kind kind) {
  switch (kind) {
    case StartupFlag::Kind::broken:
      return startupText("Broken");
    case StartupFlag::Kind::unusualLocation:
      return startupText("Unusual");
    case StartupFlag::Kind::empty:
      return startupText("Empty");
  }
  return {};
}

// Built on the first call and shared from then on, so the name keeps the text startupText()
// returned at that moment.
const StartupOwner& StartupOwner::unknown() {
  static const StartupOwner owner{startupText("Unknown"), std::nullopt, std::nullopt, Evidence::unknown};
  return owner;
}

// Goes from the most to the least exact identity. A program left from a vanished "Old.app" has
// neither ID nor path, so its items group under "missing:Old"; the prefix keeps an app called
// "unknown" apart from the last key.
std::string StartupOwner::groupKey() const {
  if (bundleID) return *bundleID;
  if (bundlePath) return *bundlePath;
  if (evidence == Evidence::missingApp) return "missing:" + name;
  return "unknown";
}

// An unknown state counts only when the program was seen running; an isRunning without a value
// compares unequal to true.
bool StartupItem::startsWithMac() const {
  return state == StartupState::on || (state == StartupState::unknown && isRunning == true);
}

// An empty plist has its own flag and does not count as broken.
bool StartupItem::isBroken() const {
  return std::ranges::any_of(flags, [](const StartupFlag& f) { return f.kind == StartupFlag::Kind::broken; });
}

bool StartupItem::isUnusual() const {
  return std::ranges::any_of(flags, [](const StartupFlag& f) { return f.kind == StartupFlag::Kind::unusualLocation; });
}

namespace {

// The user's own systemd unit that is not enabled: switched off in place by
// the service manager rather than moved aside.
bool isSwitchedOffUserUnit(const StartupItem& item) {
  // Autostart entries share this location with units, so the .service suffix tells them apart.
  return item.location == StartupLocation::userLaunchAgents && item.plistPath &&
         item.plistPath->ends_with(".service") && item.state == StartupState::notRegistered;
}

}  // namespace

// Leaves out units that are already off, so no item can be both disabled and enabled.
bool StartupItem::canDisable() const {
  return location == StartupLocation::userLaunchAgents && plistPath.has_value() && !isSwitchedOffUserUnit(*this);
}

// Covers both ways of being off: a file moved to the disabled folder, and a unit switched off
// where it lies.
bool StartupItem::canEnable() const {
  return (location == StartupLocation::disabledByOmbrelith && plistPath.has_value()) || isSwitchedOffUserUnit(*this);
}

void StartupActions::showInFinder(const StartupItem& item, const Opener& open) {
  const std::string& path = item.revealPath();
  struct stat status {};
  // lstat() does not follow links, so a link whose target is gone still counts as a file to show.
  const bool exists = ::lstat(path.c_str(), &status) == 0;
  std::string folder = path;
  // "/a/b.desktop" becomes "/a". For "/b.desktop" the slash is at 0 and one character is kept,
  // giving "/" instead of an empty string.
  if (const auto slash = folder.find_last_of('/'); slash != std::string::npos) folder.resize(slash == 0 ? 1 : slash);
  // A supplied opener replaces xdg-open altogether. It gets the file with true, or the folder with
  // false once the file is gone.
  if (open) {
    if (exists)
      open(path, true);
    else
      open(folder, false);
    return;
  }
  // The desktop has no common "show this file selected" request every file
  // manager answers, so the folder that holds the file is opened either way.
  platform::ChildRequest request;
  request.path = "/usr/bin/xdg-open";
  request.arguments = {folder};
  // The result is discarded, so a failed open goes unreported; the timeout limits how long the
  // request may take.
  request.timeout = std::chrono::seconds(10);
  request.outputLimit = 4096;
  (void)platform::runChild(request);
}

// ---- JSON -------------------------------------------------------------------

OMBRELITH_JSON_FIELDS(CalendarInterval);
OMBRELITH_JSON_FIELDS(StartupFlag);
OMBRELITH_JSON_FIELDS(StartupOwner);
OMBRELITH_JSON_FIELDS(LaunchdPlist);
OMBRELITH_JSON_FIELDS(StartupItem);

namespace {

// An enumeration with values is an object with exactly one key naming its
// case; keys naming no case are not counted.
const json::Value* startupSingleCase(const json::Value& in, std::initializer_list<std::string_view> cases,
                                     std::string& name, json::Decoder& decoder) {
  if (!in.is_object()) {
    decoder.fail(std::string("expected an object, found ") + json::typeName(in));
    return nullptr;
  }
  const json::Value* found = nullptr;
  int count = 0;
  for (const auto& c : cases) {
    if (auto it = in.find(std::string(c)); it != in.end()) {
      ++count;
      found = &*it;
      name = std::string(c);
    }
  }
  // {"off":{},"always":{}} counts 2 and is refused, as is an object with no known case.
  // {"off":{},"other":1} counts 1 and passes.
  if (count != 1) {
    decoder.fail("Invalid number of keys found, expected one.");
    return nullptr;
  }
  if (!found->is_object()) {
    // Entered before fail() so that the error is reported under the case's key, not the outer
    // object.
    auto scope = decoder.key(name);
    decoder.fail(std::string("expected an object, found ") + json::typeName(*found));
    return nullptr;
  }
  // Points into the caller's JSON value, so it is valid only while that value lives unchanged.
  return found;
}

}  // namespace

// The keys must match those in fromJSON() below. Conditions look like
// {"conditions":{"_0":["name"]}}, and the other two cases carry an empty object.
void toJSON(json::Value& out, const KeepAlive& value, json::Encoder& encoder) {
  out = json::Value::object();
  if (std::holds_alternative<KeepAlive::Off>(value.value)) {
    out["off"] = json::Value::object();
  } else if (std::holds_alternative<KeepAlive::Always>(value.value)) {
    out["always"] = json::Value::object();
  } else {
    json::Value payload = json::Value::object();
    json::encodeValue(payload["_0"], std::get<KeepAlive::Conditions>(value.value).names, encoder);
    out["conditions"] = std::move(payload);
  }
}

void fromJSON(const json::Value& in, KeepAlive& value, json::Decoder& decoder) {
  std::string name;
  const json::Value* payload = startupSingleCase(in, {"off", "always", "conditions"}, name, decoder);
  if (!payload) return;
  auto scope = decoder.key(name);
  if (name == "off") {
    value = KeepAlive::off();
  } else if (name == "always") {
    value = KeepAlive::always();
  } else {
    json::ObjectReader reader(*payload, decoder);
    auto names = reader.required<std::vector<std::string>>("_0");
    // required() hands back a value even after an error, so the decoder is asked before anything
    // is assigned.
    if (!decoder.failed()) value = KeepAlive::conditions(std::move(names));
  }
}

// The final branch takes every alternative not named above it, so a new schedule type needs its
// own branch or it is written as onDemand.
void toJSON(json::Value& out, const StartupSchedule& value, json::Encoder& encoder) {
  out = json::Value::object();
  std::visit(
      [&](const auto& c) {
        using C = std::remove_cvref_t<decltype(c)>;
        json::Value payload = json::Value::object();
        if constexpr (std::is_same_v<C, StartupSchedule::AtLoad>) {
          out["atLoad"] = std::move(payload);
        } else if constexpr (std::is_same_v<C, StartupSchedule::AlwaysRunning>) {
          payload["conditional"] = c.conditional;
          out["alwaysRunning"] = std::move(payload);
        } else if constexpr (std::is_same_v<C, StartupSchedule::Interval>) {
          // An hourly job that does not run at load becomes
          // {"interval":{"seconds":3600,"atLoad":false}}.
          payload["seconds"] = c.seconds;
          payload["atLoad"] = c.atLoad;
          out["interval"] = std::move(payload);
        } else if constexpr (std::is_same_v<C, StartupSchedule::Calendar>) {
          json::encodeValue(payload["_0"], c.intervals, encoder);
          payload["atLoad"] = c.atLoad;
          out["calendar"] = std::move(payload);
        } else {
          out["onDemand"] = std::move(payload);
        }
      },
      value.value);
}

void fromJSON(const json::Value& in, StartupSchedule& value, json::Decoder& decoder) {
  std::string name;
  const json::Value* payload =
      startupSingleCase(in, {"atLoad", "alwaysRunning", "interval", "calendar", "onDemand"}, name, decoder);
  if (!payload) return;
  auto scope = decoder.key(name);
  json::ObjectReader reader(*payload, decoder);
  // Fields are decoded into a local so that an error halfway leaves the caller's schedule
  // untouched.
  StartupSchedule read;
  if (name == "atLoad") {
    read = StartupSchedule::atLoad();
  } else if (name == "alwaysRunning") {
    read = StartupSchedule::alwaysRunning(reader.required<bool>("conditional"));
  } else if (name == "interval") {
    // Read in its own statement because C++ does not fix the order in which arguments are
    // evaluated; this way seconds is always checked before atLoad.
    const auto seconds = reader.required<std::int64_t>("seconds");
    read = StartupSchedule::interval(seconds, reader.required<bool>("atLoad"));
  } else if (name == "calendar") {
    auto intervals = reader.required<std::vector<CalendarInterval>>("_0");
    read = StartupSchedule::calendar(std::move(intervals), reader.required<bool>("atLoad"));
  } else {
    // Only onDemand can get here, as startupSingleCase() lets no other name through.
    read = StartupSchedule::onDemand();
  }
  if (!decoder.failed()) value = std::move(read);
}

}  // namespace ombrelith::startup
