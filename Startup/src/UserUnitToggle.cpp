#include "Startup/UserUnitToggle.h"

#include "Core/Foundation/Log.h"
#include "Startup/StartupScanner.h"
#include "StartupTexts.h"

namespace ombrelith::startup {

namespace {

constexpr const char* unitManagerService = "org.freedesktop.systemd1";
constexpr const char* unitManagerPath = "/org/freedesktop/systemd1";
constexpr const char* unitManagerInterface = "org.freedesktop.systemd1.Manager";
// Reloading re-reads every unit and can take a while on a busy machine.
constexpr std::chrono::seconds unitReloadDeadline{30};

platform::BusCall unitManagerCall(std::string member, std::vector<platform::BusValue> arguments,
                                  std::string replySignature) {
  platform::BusCall call;
  call.service = unitManagerService;
  call.path = unitManagerPath;
  call.interface = unitManagerInterface;
  call.member = std::move(member);
  call.arguments = std::move(arguments);
  call.replySignature = std::move(replySignature);
  return call;
}

ToggleError unitBusFailure(const platform::BusError& error, const std::string& name, bool on) {
  core::logger("startup", "toggle")->error("Couldn't switch {} {}: {}", name, on ? "on" : "off", error.describe());
  if (error.isAbsent())
    return {ToggleError::Kind::unavailable,
            startupText("The user's service manager isn't reachable on the session bus, so Ombrelith can't switch "
                        "units.")};
  // The manager's own words say why it refused ("Access denied", "No such file").
  return {ToggleError::Kind::moveFailed, error.message.empty() ? error.describe() : error.message};
}

}  // namespace

bool UserUnitToggle::isUserUnit(const StartupItem& item, const std::filesystem::path& userUnits) {
  if (item.location != StartupLocation::userLaunchAgents || !item.plistPath || !item.plistPath->ends_with(".service"))
    return false;
  return withoutLastComponent(standardizedStartupPath(*item.plistPath)) == standardizedStartupPath(userUnits.string());
}

UserUnitToggle::UserUnitToggle(std::filesystem::path userUnits, BusOpener open)
    : folder_(std::move(userUnits)), open_(std::move(open)) {}

std::expected<void, ToggleError> UserUnitToggle::disable(const StartupItem& item) const { return change(item, false); }

std::expected<void, ToggleError> UserUnitToggle::enable(const StartupItem& item) const { return change(item, true); }

std::expected<void, ToggleError> UserUnitToggle::change(const StartupItem& item, bool on) const {
  // Only the user's own unit files: the manager would otherwise be asked to
  // change links in folders of the system.
  if (!isUserUnit(item, folder_)) return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  const std::string name = lastComponent(*item.plistPath);

  std::expected<platform::Bus, platform::BusError> bus =
      std::unexpected(platform::BusError{platform::BusError::Kind::absent});
  if (open_) bus = open_();
  if (!bus) return std::unexpected(unitBusFailure(bus.error(), name, on));

  // Links in the user's configuration (not the runtime folder), and on
  // enabling never replacing a link that points elsewhere.
  const platform::BusArray files{"s", {platform::BusValue(name)}};
  auto reply = on ? bus->call(unitManagerCall("EnableUnitFiles", {files, false, false}, "ba(sss)"))
                  : bus->call(unitManagerCall("DisableUnitFiles", {files, false}, "a(sss)"));
  if (!reply) return std::unexpected(unitBusFailure(reply.error(), name, on));
  const auto* changes = reply->back().items();
  if (!changes || changes->empty()) {
    // A unit without an [Install] section has no links to add or remove.
    return std::unexpected(ToggleError{
        ToggleError::Kind::unavailable,
        on ? startupText("systemd has nothing to switch on for “%@”: it doesn't say when it should start.", name)
           : startupText("systemd has nothing to switch off for “%@”: nothing starts it by itself.", name)});
  }

  // The links are changed on disk either way; a manager that fails to reload
  // picks them up at its next start, so the switch still stands.
  auto call = unitManagerCall("Reload", {}, "");
  call.deadline = unitReloadDeadline;
  if (auto reloaded = bus->call(call); !reloaded)
    core::logger("startup", "toggle")
        ->warn("The user's service manager didn't reload: {}", reloaded.error().describe());
  return {};
}

}  // namespace ombrelith::startup
