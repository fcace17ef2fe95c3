#include "Recorders/Registration.h"

#include <system_error>
#include <utility>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Platform/DesktopEntries.h"

namespace ombrelith::recorders {
namespace {

constexpr const char* systemdService = "org.freedesktop.systemd1";
constexpr const char* systemdPath = "/org/freedesktop/systemd1";
constexpr const char* systemdManager = "org.freedesktop.systemd1.Manager";

bool registrationNeedsAuthorization(const platform::BusError& error) {
  return error.name == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
         error.name == "org.freedesktop.DBus.Error.AccessDenied";
}

// Changes may wait for polkit to ask an administrator; a question about
// state asks nobody and is answered at once.
std::expected<std::vector<platform::BusValue>, platform::BusError> registrationCall(
    platform::Bus& bus, std::string member, std::vector<platform::BusValue> arguments,
    std::chrono::milliseconds deadline = std::chrono::seconds(120)) {
  platform::BusCall call;
  call.service = systemdService;
  call.path = systemdPath;
  call.interface = systemdManager;
  call.member = std::move(member);
  call.arguments = std::move(arguments);
  call.deadline = deadline;
  return bus.call(call);
}

}  // namespace

LaunchAtLogin::LaunchAtLogin(std::filesystem::path program, core::EnvironmentLookup env)
    : program_(std::move(program)), entry_(core::configDirectory(env).parent_path() / "autostart" / entryName) {}

bool LaunchAtLogin::set(bool on) {
  const auto log = core::logger("app", "login");
  std::error_code ec;
  if (on) {
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=Ombrelith\nExec=" + platform::desktopExecArgument(program_.string()) +
        " --background\nIcon=app.ombrelith.Ombrelith\nX-GNOME-Autostart-enabled=true\n";
    std::filesystem::create_directories(entry_.parent_path(), ec);
    if (!ec) {
      if (auto written = core::writeFileAtomically(entry_, text); !written) ec = written.error();
    }
  } else {
    std::filesystem::remove(entry_, ec);
  }
  if (ec) log->error("Launch at login {} failed: {}", on ? "on" : "off", ec.message());
  return !ec;
}

bool LaunchAtLogin::isEnabled() const { return platform::readDesktopEntry(entry_).has_value(); }

HelperRegistration::HelperRegistration(BusOpener systemBus) : systemBus_(std::move(systemBus)) {}

ui::HelperStatus HelperRegistration::status() {
  auto bus = systemBus_();
  if (!bus) return ui::HelperStatus::off;
  const auto state = registrationCall(*bus, "GetUnitFileState", {std::string(unitName)}, std::chrono::seconds(5));
  if (!state || state->size() != 1 || state->front().text() == nullptr) return ui::HelperStatus::off;
  const std::string& text = *state->front().text();
  return text == "enabled" || text == "enabled-runtime" ? ui::HelperStatus::on : ui::HelperStatus::off;
}

ui::HelperStatus HelperRegistration::setEnabled(bool on) {
  const auto log = core::logger("app", "helper");
  const char* verb = on ? "register" : "unregister";
  auto bus = systemBus_();
  if (!bus) {
    log->error("Helper {} failed: {}", verb, bus.error().describe());
    return ui::HelperStatus::off;
  }
  const platform::BusValue units = platform::BusArray{"s", {std::string(unitName)}};
  std::expected<std::vector<platform::BusValue>, platform::BusError> result;
  if (on) {
    result = registrationCall(*bus, "EnableUnitFiles", {units, false, false});
    if (result) result = registrationCall(*bus, "StartUnit", {std::string(unitName), "replace"});
  } else {
    result = registrationCall(*bus, "StopUnit", {std::string(unitName), "replace"});
    // A unit that was never started stops without complaint; one that is not
    // installed fails here and the disabling below says so.
    result = registrationCall(*bus, "DisableUnitFiles", {units, false});
  }
  if (!result) {
    log->error("Helper {} failed: {}", verb, result.error().describe());
    if (registrationNeedsAuthorization(result.error())) return ui::HelperStatus::needsApproval;
  }
  return status();
}

BluetoothAccess::BluetoothAccess(BusOpener systemBus) : systemBus_(std::move(systemBus)) {}

ui::AccessoryBatteryAccess BluetoothAccess::current() {
  auto bus = systemBus_();
  if (!bus) return ui::AccessoryBatteryAccess::denied;
  const auto owned = bus->hasOwner("org.bluez");
  return owned && *owned ? ui::AccessoryBatteryAccess::allowed : ui::AccessoryBatteryAccess::denied;
}

}  // namespace ombrelith::recorders
