// What the system test runs inside a booted Debian to drive the app's own
// code against the real services, where no fake can show that it works:
//
//   OmbrelithSystemProbe helper status|on|off
//       the helper switch of the settings, through systemd's bus interface;
//       prints "<status> <problem>" (problem "none" when nothing stands in
//       the way) and the detail, if any, on a second line
//   OmbrelithSystemProbe startup list|on|off [<file name>]
//       the Startup page's list and switch of the user's autostart entries
//       and units, through the user's own service manager; list prints
//       "<state> <file name>" a line
//   OmbrelithSystemProbe stay-awake <seconds>
//       Stay Awake's logind inhibitor, held for that long
//   OmbrelithSystemProbe processes <name>
//       the processes of that name as the app reads them (through the helper
//       while its socket is enabled, else /proc); prints
//       "<pid> uid=<uid> exe=<path, or - when unreadable> complete=<0|1>"
//
// Exits 0 when the call was made (whatever it answered), 1 when it failed,
// 2 on a bad command line.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Platform/SleepInhibitor.h"
#include "Recorders/Registration.h"
#include "Sampling/HelperProcessSource.h"
#include "Sampling/ProcessSampler.h"
#include "Startup/LinuxStartupSource.h"
#include "Startup/UserUnitToggle.h"

namespace {

using namespace ombrelith;

const char* statusName(core::HelperStatus status) {
  switch (status) {
    case core::HelperStatus::needsSignedBuild:
      return "needsSignedBuild";
    case core::HelperStatus::off:
      return "off";
    case core::HelperStatus::needsApproval:
      return "needsApproval";
    case core::HelperStatus::on:
      return "on";
  }
  return "?";
}

const char* problemName(core::HelperProblem problem) {
  switch (problem) {
    case core::HelperProblem::none:
      return "none";
    case core::HelperProblem::noSystemBus:
      return "noSystemBus";
    case core::HelperProblem::notInstalled:
      return "notInstalled";
    case core::HelperProblem::refused:
      return "refused";
    case core::HelperProblem::notInGroup:
      return "notInGroup";
    case core::HelperProblem::failed:
      return "failed";
  }
  return "?";
}

int helper(std::string_view verb) {
  recorders::HelperRegistration registration;
  core::HelperState state;
  if (verb == "status")
    state = registration.status();
  else if (verb == "on" || verb == "off")
    state = registration.setEnabled(verb == "on");
  else
    return 2;
  std::printf("%s %s\n", statusName(state.status), problemName(state.problem));
  if (!state.detail.empty()) std::printf("%s\n", state.detail.c_str());
  return 0;
}

std::string fileName(const startup::StartupItem& item) {
  return item.plistPath ? std::filesystem::path(*item.plistPath).filename().string() : item.id;
}

int startupItems(std::string_view verb, std::string_view name) {
  const auto folders = startup::LinuxStartupSource::Folders::standard();
  startup::LinuxStartupSource source(folders, [] { return std::set<std::string>{}; });
  const auto items = source.items();
  if (verb == "list") {
    for (const auto& item : items)
      std::printf("%s %s\n", std::string(core::toString(item.state)).c_str(), fileName(item).c_str());
    return 0;
  }
  if (verb != "on" && verb != "off") return 2;
  startup::LinuxStartupToggle toggle(folders);
  for (const auto& item : items) {
    if (fileName(item) != name) continue;
    const auto done = verb == "on" ? toggle.enable(item) : toggle.disable(item);
    if (!done) {
      std::fprintf(stderr, "%s\n", done.error().describe().c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "no startup item %s\n", std::string(name).c_str());
  return 1;
}

int stayAwake(std::string_view seconds) {
  platform::LogindSleepInhibitor inhibitor;
  auto held = inhibitor.inhibit(false, "system test");
  if (!held) {
    std::fprintf(stderr, "%s\n", held.error().describe().c_str());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(std::stoi(std::string(seconds))));
  held->reset();
  std::printf("released\n");
  return 0;
}

// Another user's executable and usage counters are closed to this user in
// /proc; only the helper, reading as root, gives them.
int processes(std::string_view name) {
  sampling::HelperProcessSource source(std::make_unique<sampling::ProcessSampler>());
  source.setEnabled(recorders::HelperRegistration().status().status == core::HelperStatus::on);
  auto readings = source.sample();
  if (!readings) {
    std::fprintf(stderr, "%s\n", readings.error().describe().c_str());
    return 1;
  }
  for (const auto& reading : *readings) {
    if (reading.name != name) continue;
    std::printf("%d uid=%u exe=%s complete=%d\n", reading.pid, reading.uid,
                reading.executablePath ? reading.executablePath->c_str() : "-", reading.isComplete ? 1 : 0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "helper") return helper(args[1]);
  if (args.size() >= 2 && args[0] == "startup") return startupItems(args[1], args.size() > 2 ? args[2] : "");
  if (args.size() == 2 && args[0] == "stay-awake") return stayAwake(args[1]);
  if (args.size() == 2 && args[0] == "processes") return processes(args[1]);
  std::fputs(
      "usage: OmbrelithSystemProbe helper status|on|off | startup list|on|off [<file>] | stay-awake <s> | "
      "processes <name>\n",
      stderr);
  return 2;
}
