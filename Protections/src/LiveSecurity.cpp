#include "Protections/LiveSecurity.h"

#include <algorithm>
#include <future>
#include <set>

#include "Platform/Bus.h"
#include "Platform/ProtectionFacts.h"
#include "Protections/BrowserExtensionReading.h"
#include "Protections/Command.h"
#include "Protections/SecurityParsing.h"

namespace ombrelith::protections {

using core::PermissionKind;

namespace {

constexpr const char* aptConfigTool = "/usr/bin/apt-config";

// Where each browser keeps its files under the home folder; Safari and Arc
// have no Linux form.
struct BrowserHome {
  core::Browser browser;
  const char* folder;
};
constexpr BrowserHome chromiumHomes[] = {
    {core::Browser::chrome, ".config/google-chrome"},
    {core::Browser::chromium, ".config/chromium"},
    {core::Browser::edge, ".config/microsoft-edge"},
    {core::Browser::brave, ".config/BraveSoftware/Brave-Browser"},
};
// Firefox from the system's package, from its snap and from its flatpak;
// each answers for the one browser, so an extension in two of them is listed
// once.
constexpr const char* firefoxHomes[] = {
    ".mozilla/firefox",
    "snap/firefox/common/.mozilla/firefox",
    ".var/app/org.mozilla.firefox/.mozilla/firefox",
};

}  // namespace

LiveSecurity::LiveSecurity(std::string home)
    : LiveSecurity(std::move(home), platform::SystemRoots{}, "", &Command::run, livePortalLookup()) {}

LiveSecurity::LiveSecurity(std::string home, platform::SystemRoots roots, std::string systemBus, ToolRun run,
                           PortalLookup portal)
    : home_(std::move(home)),
      roots_(std::move(roots)),
      systemBus_(std::move(systemBus)),
      run_(std::move(run)),
      portal_(std::move(portal)) {}

core::SecuritySettings LiveSecurity::settings() {
  // The tool runs while the files and the bus are read.
  auto apt = std::async(std::launch::async, [this] { return run_(aptConfigTool, {"dump"}, toolLimitSeconds); });
  core::SecuritySettings settings;
  settings.fileVault = platform::rootIsEncrypted(roots_);
  settings.firewall = platform::firewallOn(roots_, systemBus_);
  // In place of program assessment and system integrity protection, which
  // this system lacks: the kernel's own protections that do those jobs.
  settings.accessControl = platform::accessControl(roots_);
  settings.secureBoot = platform::secureBoot(roots_);
  settings.lockdown = platform::kernelLockdown(roots_);
  // An unreadable or unrecognised configuration leaves both update flags unknown.
  if (auto dump = apt.get())
    if (auto preferences = SecurityParsing::aptUpdatePreferences(*dump)) {
      const auto [responses, updates] = SecurityParsing::updateSettings(*preferences);
      settings.securityResponses = responses;
      settings.macOSUpdates = updates;
    }
  return settings;
}

core::PermissionsReading LiveSecurity::permissions() {
  // Only the portal's camera and microphone decisions (for sandboxed apps)
  // exist here; the other kinds are permissions of another system, so they
  // are neither rows nor unreadable kinds. Without a portal store the two
  // are unreadable.
  std::vector<core::AppPermission> rows;
  std::vector<PermissionKind> unreadable;
  for (const auto& [kind, device] :
       {std::pair{PermissionKind::camera, "camera"}, std::pair{PermissionKind::microphone, "microphone"}}) {
    auto table = portal_ ? portal_(device) : std::nullopt;
    if (!table) {
      unreadable.push_back(kind);
      continue;
    }
    for (const auto& [app, answers] : *table) {
      if (app.empty() || answers.empty()) continue;
      if (answers.front() != "yes" && answers.front() != "no") continue;
      rows.push_back({kind, app, false, answers.front() == "yes", std::nullopt, std::nullopt});
    }
  }
  return core::PermissionsReading::read(std::move(rows), std::move(unreadable));
}

std::vector<core::SystemExtensionItem> LiveSecurity::systemExtensions() {
  std::vector<core::SystemExtensionItem> items;
  for (auto& module : platform::taintingModules(roots_)) {
    core::SystemExtensionItem item;
    item.kind = core::SystemExtensionItem::Kind::kernelExtension;
    item.identifier = module.name;
    item.name = module.name;
    item.version = std::move(module.version);
    item.isOn = true;
    items.push_back(std::move(item));
  }
  return items;
}

core::BrowserExtensionsReading LiveSecurity::browserExtensions() {
  core::BrowserExtensionsReading reading;
  const std::filesystem::path home(home_);
  for (const auto& [browser, folder] : chromiumHomes) {
    auto found = BrowserExtensionReading::chromiumExtensions(browser, home / folder);
    if (!found) {
      reading.blocked.push_back(browser);
      continue;
    }
    std::ranges::move(*found, std::back_inserter(reading.extensions));
  }
  bool firefoxBlocked = false;
  std::set<std::string> firefoxSeen;
  for (const char* folder : firefoxHomes) {
    auto found = BrowserExtensionReading::firefoxExtensions(home / folder);
    if (!found) {
      firefoxBlocked = true;
      continue;
    }
    for (auto& extension : *found)
      if (firefoxSeen.insert(extension.identifier).second) reading.extensions.push_back(std::move(extension));
  }
  if (firefoxBlocked) reading.blocked.push_back(core::Browser::firefox);
  return reading;
}

LiveSecurity::PortalLookup livePortalLookup(std::optional<std::string> address) {
  return [address](
             const std::string& device) -> std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>> {
    auto bus = address ? platform::Bus::at(*address) : platform::Bus::session();
    if (!bus) return std::nullopt;
    platform::BusCall call{"org.freedesktop.impl.portal.PermissionStore",
                           "/org/freedesktop/impl/portal/PermissionStore",
                           "org.freedesktop.impl.portal.PermissionStore",
                           "Lookup",
                           {std::string("devices"), device},
                           std::chrono::seconds(2),
                           "a{sas}v"};
    auto reply = bus->call(call);
    if (!reply) {
      // The store answers NotFound for a device nobody has asked for yet.
      if (reply.error().name == "org.freedesktop.portal.Error.NotFound")
        return std::vector<std::pair<std::string, std::vector<std::string>>>{};
      return std::nullopt;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> table;
    if (reply->empty() || !reply->front().items()) return table;
    for (const auto& entry : *reply->front().items()) {
      const auto* fields = entry.fields();
      if (!fields || fields->size() != 2 || !(*fields)[0].text() || !(*fields)[1].items()) continue;
      std::vector<std::string> answers;
      for (const auto& answer : *(*fields)[1].items())
        if (const auto* word = answer.text()) answers.push_back(*word);
      table.emplace_back(*(*fields)[0].text(), std::move(answers));
    }
    return table;
  };
}

}  // namespace ombrelith::protections
