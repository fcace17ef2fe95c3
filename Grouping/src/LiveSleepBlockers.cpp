#include "Grouping/LiveSleepBlockers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_set>
#include <utility>

#include <systemd/sd-bus.h>

#include "Core/Foundation/Files.h"
#include "Grouping/AppResolution.h"
#include "Platform/AppScopes.h"
#include "Platform/DesktopEntries.h"
#include "Platform/ProcessFiles.h"

namespace ombrelith::grouping {

namespace {

constexpr std::uint64_t callTimeoutMicroseconds = 5'000'000;

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

InhibitorReadError busError(std::string_view step, int code, const sd_bus_error* error = nullptr) {
  std::string message(step);
  message += ": ";
  message += error && error->message ? error->message : std::strerror(-code);
  return {std::move(message)};
}

// What a lock holds off, by the words of its ":"-separated list.
struct Holds {
  bool system = false;   // sleep or shutdown
  bool display = false;  // idle
};

Holds holds(std::string_view what) {
  Holds out;
  std::size_t start = 0;
  while (start <= what.size()) {
    std::size_t end = what.find(':', start);
    if (end == std::string_view::npos) end = what.size();
    std::string_view word = what.substr(start, end - start);
    if (word == "sleep" || word == "shutdown") out.system = true;
    if (word == "idle") out.display = true;
    start = end + 1;
  }
  return out;
}

bool isBlocking(std::string_view mode) { return mode == "block" || mode == "block-weak"; }

}  // namespace

LiveSleepBlockers::LiveSleepBlockers() : LiveSleepBlockers(Options{}) {}

LiveSleepBlockers::LiveSleepBlockers(Options options)
    : roots_(std::move(options.roots)),
      dataFolders_(options.dataFolders ? std::move(*options.dataFolders)
                                       : platform::dataFoldersFromEnvironment()) {}

std::vector<core::SleepBlocker> LiveSleepBlockers::blockers() {
  auto inhibitors = listInhibitors();
  if (!inhibitors) return {};
  return records(
      *inhibitors, [this](std::int32_t pid) { return processName(pid); },
      [this](std::int32_t pid, const std::string& name) { return identity(pid, name); });
}

std::expected<std::vector<Inhibitor>, InhibitorReadError> LiveSleepBlockers::listInhibitors() {
  sd_bus* rawBus = nullptr;
  int code = sd_bus_open_system(&rawBus);
  if (code < 0) return std::unexpected(busError("system bus", code));
  std::unique_ptr<sd_bus, BusCloser> bus(rawBus);

  sd_bus_message* rawCall = nullptr;
  code = sd_bus_message_new_method_call(bus.get(), &rawCall, "org.freedesktop.login1", "/org/freedesktop/login1",
                                        "org.freedesktop.login1.Manager", "ListInhibitors");
  if (code < 0) return std::unexpected(busError("ListInhibitors", code));
  std::unique_ptr<sd_bus_message, MessageUnref> call(rawCall);

  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* rawReply = nullptr;
  code = sd_bus_call(bus.get(), call.get(), callTimeoutMicroseconds, &error, &rawReply);
  if (code < 0) {
    auto failure = busError("ListInhibitors", code, &error);
    sd_bus_error_free(&error);
    return std::unexpected(std::move(failure));
  }
  sd_bus_error_free(&error);
  std::unique_ptr<sd_bus_message, MessageUnref> reply(rawReply);

  code = sd_bus_message_enter_container(reply.get(), SD_BUS_TYPE_ARRAY, "(ssssuu)");
  if (code < 0) return std::unexpected(busError("ListInhibitors reply", code));
  std::vector<Inhibitor> inhibitors;
  for (;;) {
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    std::uint32_t uid = 0, pid = 0;
    code = sd_bus_message_read(reply.get(), "(ssssuu)", &what, &who, &why, &mode, &uid, &pid);
    if (code < 0) return std::unexpected(busError("ListInhibitors reply", code));
    if (code == 0) break;
    inhibitors.push_back({what ? what : "", who ? who : "", why ? why : "", mode ? mode : "", uid, pid});
  }
  return inhibitors;
}

std::vector<core::SleepBlocker> LiveSleepBlockers::records(const std::vector<Inhibitor>& inhibitors,
                                                           const NameLookup& processName,
                                                           const IdentityLookup& identity) {
  std::vector<core::SleepBlocker> out;
  std::unordered_set<std::string> ids;
  for (const auto& inhibitor : inhibitors) {
    const Holds held = holds(inhibitor.what);
    if (!held.system && !held.display) continue;  // key and lid handling only
    if (!isBlocking(inhibitor.mode)) continue;
    if (inhibitor.why == stayAwakeReason || inhibitor.who == stayAwakeReason) continue;
    if (inhibitor.pid > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) continue;
    const auto pid = static_cast<std::int32_t>(inhibitor.pid);

    std::string name = processName(pid).value_or("pid " + std::to_string(pid));
    std::string reason = inhibitor.why.empty() ? inhibitor.what : inhibitor.why;
    const std::string plainID = std::to_string(pid) + "-" + reason;
    std::string id = plainID;
    for (int n = 2; ids.contains(id); ++n) id = plainID + "-" + std::to_string(n);
    ids.insert(id);

    out.push_back(core::SleepBlocker{
        .id = std::move(id),
        .pid = pid,
        .app = identity(pid, name),
        .reason = std::move(reason),
        // A lock on both holds the whole machine awake, which is what matters more.
        .keeps = held.system ? core::SleepBlocker::Keeps::system : core::SleepBlocker::Keeps::display,
        .since = std::nullopt,  // logind does not say when a lock was taken
    });
  }
  std::stable_sort(out.begin(), out.end(), [](const core::SleepBlocker& a, const core::SleepBlocker& b) {
    if (a.app.name != b.app.name) return a.app.name < b.app.name;
    return a.reason < b.reason;
  });
  return out;
}

std::optional<std::string> LiveSleepBlockers::processName(std::int32_t pid) const {
  if (pid < 1) return std::nullopt;
  auto comm = core::readFile(roots_.proc / std::to_string(pid) / "comm", 4096);
  if (!comm) return std::nullopt;
  std::string_view name = *comm;
  if (name.ends_with('\n')) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  return platform::isValidUTF8(name) ? std::string(name) : platform::repairedUTF8(name);
}

core::AppIdentity LiveSleepBlockers::identity(std::int32_t pid, const std::string& processName) const {
  const auto scope = platform::readProcessScope(pid, roots_);
  if (scope.isSystem)
    return core::AppIdentity{"system:" + processName, processName, std::nullopt, "system",
                             core::AppIdentity::Kind::system};
  if (scope.desktopID) {
    if (auto file = platform::findDesktopFile(*scope.desktopID, dataFolders_)) {
      if (auto entry = platform::readDesktopEntry(*file)) {
        std::string path = file->string();
        std::string name = AppResolution::appName(entry->name, std::nullopt, scope.desktopID, path);
        return core::AppIdentity{*scope.desktopID, std::move(name), scope.desktopID, std::move(path),
                                 core::AppIdentity::Kind::app};
      }
    }
  }
  return core::AppIdentity::other(processName);
}

}  // namespace ombrelith::grouping
