/*
 * Switches the app's launch at login and its helper service on and off, and tells whether
 * Bluetooth can be asked for accessory batteries. Launch at login is a desktop file in the
 * autostart folder; the helper is a systemd unit reached over the system bus. HelperRegistration
 * opens the bus for each operation, and setEnabled() reads the state again through status() after
 * its change. Bus errors become a HelperProblem in failure().
 */
#include "Recorders/Registration.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Platform/DesktopEntries.h"

namespace ombrelith::recorders {
namespace {

constexpr const char* systemdService = "org.freedesktop.systemd1";
constexpr const char* systemdPath = "/org/freedesktop/systemd1";
constexpr const char* systemdManager = "org.freedesktop.systemd1.Manager";

bool refusedByPolkit(const platform::BusError& error) {
  return error.name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
         error.name == "org.freedesktop.DBus.Error.AccessDenied";
}

// systemd answers a unit file it cannot find with NoSuchUnit (enabling,
// stopping) or with the file error of ENOENT (reading its state).
bool unitNotInstalled(const platform::BusError& error) {
  return error.name == "org.freedesktop.systemd1.NoSuchUnit" ||
         error.name == "org.freedesktop.DBus.Error.FileNotFound" || error.code == std::errc::no_such_file_or_directory;
}

// The status comes from the caller, and only the problem is derived from the error. The known
// causes are tested first; what is left becomes a general failure with the error's text.
core::HelperState failure(core::HelperStatus status, const platform::BusError& error) {
  if (error.member == "open") return {status, core::HelperProblem::noSystemBus};
  if (unitNotInstalled(error)) return {status, core::HelperProblem::notInstalled};
  if (refusedByPolkit(error)) return {status, core::HelperProblem::refused};
  return {status, core::HelperProblem::failed, error.message.empty() ? error.describe() : error.message};
}

// Changes may wait for polkit to ask the user, so they allow it and leave
// time for an answer; a question about state asks nobody and is answered at
// once.
std::expected<std::vector<platform::BusValue>, platform::BusError> registrationCall(
    platform::Bus& bus, std::string member, std::vector<platform::BusValue> arguments, bool changes) {
  platform::BusCall call;
  call.service = systemdService;
  call.path = systemdPath;
  call.interface = systemdManager;
  call.member = std::move(member);
  call.arguments = std::move(arguments);
  call.deadline = changes ? std::chrono::seconds(120) : std::chrono::seconds(5);
  call.allowsInteractiveAuthorization = changes;
  return bus.call(call);
}

}  // namespace

// Autostart files sit beside the app's own config folder, hence the parent: a folder of
// /home/u/.config/x leads to /home/u/.config/autostart.
LaunchAtLogin::LaunchAtLogin(std::filesystem::path program, core::EnvironmentLookup env)
    : program_(std::move(program)), entry_(core::configDirectory(env).parent_path() / "autostart" / entryName) {}

bool LaunchAtLogin::set(bool on) {
  const auto log = core::logger("app", "login");
  std::error_code ec;
  if (on) {
    // The program's path may hold spaces or other characters with a meaning in an Exec line, so it
    // is quoted for that format first.
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=Ombrelith\nExec=" + platform::desktopExecArgument(program_.string()) +
        " --background\nIcon=app.ombrelith.Ombrelith\nX-GNOME-Autostart-enabled=true\n";
    std::filesystem::create_directories(entry_.parent_path(), ec);
    if (!ec) {
      if (auto written = core::writeFileAtomically(entry_, text); !written) ec = written.error();
    }
  } else {
    // Removing a file that does not exist is no error here, so switching off twice succeeds both
    // times.
    std::filesystem::remove(entry_, ec);
  }
  if (ec) log->error("Launch at login {} failed: {}", on ? "on" : "off", ec.message());
  return !ec;
}

// Goes by whether the entry can be read, not by the program it names.
bool LaunchAtLogin::isEnabled() const { return platform::readDesktopEntry(entry_).has_value(); }

HelperRegistration::HelperRegistration(BusOpener systemBus, MembershipCheck outsideGroup)
    : systemBus_(std::move(systemBus)), outsideGroup_(std::move(outsideGroup)) {}

// A question that fails is reported as off together with the reason. "enabled" and
// "enabled-runtime" count as on, while other answers such as "disabled" or "static" count as off.
// This is about the unit being enabled, not about it running at the moment.
core::HelperState HelperRegistration::status() {
  auto bus = systemBus_();
  if (!bus) return failure(core::HelperStatus::off, bus.error());
  const auto state = registrationCall(*bus, "GetUnitFileState", {std::string(unitName)}, false);
  if (!state) return failure(core::HelperStatus::off, state.error());
  if (state->size() != 1 || state->front().text() == nullptr) return core::HelperStatus::off;
  const std::string& text = *state->front().text();
  if (text != "enabled" && text != "enabled-runtime") return core::HelperStatus::off;
  // The helper is on, but this user is outside its group, so the user's name goes along with the
  // problem.
  if (auto user = outsideGroup_()) return {core::HelperStatus::on, core::HelperProblem::notInGroup, std::move(*user)};
  return core::HelperStatus::on;
}

core::HelperState HelperRegistration::setEnabled(bool on) {
  const auto log = core::logger("app", "helper");
  const char* verb = on ? "register" : "unregister";
  auto bus = systemBus_();
  if (!bus) {
    log->error("Helper {} failed: {}", verb, bus.error().describe());
    return failure(core::HelperStatus::off, bus.error());
  }
  const platform::BusValue units = platform::BusArray{"s", {std::string(unitName)}};
  std::expected<std::vector<platform::BusValue>, platform::BusError> result;
  if (on) {
    // The two false values make the change lasting instead of until the next boot, and leave
    // conflicting links alone.
    result = registrationCall(*bus, "EnableUnitFiles", {units, false, false}, true);
    // Starting is tried only once enabling worked. A good reply means the job was queued, not that
    // the service is already up.
    if (result) result = registrationCall(*bus, "StartUnit", {std::string(unitName), "replace"}, true);
  } else {
    result = registrationCall(*bus, "StopUnit", {std::string(unitName), "replace"}, true);
    // A unit that is installed but not loaded stops without complaint; one
    // that is not installed fails here and the disabling below says so. A
    // refusal is final: disabling would only ask the user a second time.
    if (result || !refusedByPolkit(result.error()))
      result = registrationCall(*bus, "DisableUnitFiles", {units, false}, true);
  }
  // Read after a failure too, because half of the change may have happened: if enabling worked and
  // starting failed, the status is on and the problem is that of the start.
  auto after = status();
  if (!result) {
    log->error("Helper {} failed: {}", verb, result.error().describe());
    // What stood in the way of the change, over what the state says.
    return failure(after.status, result.error());
  }
  return after;
}

// Names the user only when the group exists and the process is not in it. Root, an unknown group
// and a failed group lookup all give nothing, so status() then reports no problem.
std::optional<std::string> HelperRegistration::userOutsideHelperGroup() {
  if (geteuid() == 0) return std::nullopt;
  const std::string name(groupName);
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(16384);
  if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  // Copied out now, since the buffer behind the group entry is used again for the user lookup
  // below.
  const gid_t wanted = found->gr_gid;
  // getgroups() need not include the effective group, so that one is compared on its own.
  if (getegid() == wanted) return std::nullopt;
  // A size of zero asks only for the count. The list is that of the running process, so someone
  // added to the group stays outside until a new login.
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count > 0 && getgroups(count, groups.data()) >= 0 && std::ranges::find(groups, wanted) != groups.end())
    return std::nullopt;
  passwd user{};
  passwd* me = nullptr;
  if (getpwuid_r(getuid(), &user, buffer.data(), buffer.size(), &me) == 0 && me != nullptr && me->pw_name != nullptr)
    return std::string(me->pw_name);
  return std::to_string(getuid());
}

BluetoothAccess::BluetoothAccess(BusOpener systemBus) : systemBus_(std::move(systemBus)) {}

core::AccessoryBatteryAccess BluetoothAccess::current() {
  auto bus = systemBus_();
  if (!bus) return core::AccessoryBatteryAccess::unavailable;
  const auto owned = bus->hasOwner("org.bluez");
  // A failed question counts as unavailable, just like a bus without BlueZ.
  return owned && *owned ? core::AccessoryBatteryAccess::allowed : core::AccessoryBatteryAccess::unavailable;
}

}  // namespace ombrelith::recorders
