// The privileged helper: a root service that reads every process completely
// and hands the readings to the Ombrelith app over a Unix socket. systemd
// starts it when a client connects to the socket unit; it ends on its own when
// nobody uses it (see IdleTracker) and exits with status 1 when it refuses to
// serve.

#include <linux/capability.h>
#include <signal.h>
#include <spdlog/logger.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "Core/Foundation/Log.h"
#include "OmbrelithHelper/DriveLogReader.h"
#include "OmbrelithHelper/FollowedProcMountRule.h"
#include "OmbrelithHelper/HelperOptions.h"
#include "OmbrelithHelper/HelperServer.h"
#include "OmbrelithHelper/HelperService.h"
#include "OmbrelithHelper/ListeningSocket.h"
#include "OmbrelithHelper/PeerCheck.h"
#include "OmbrelithHelper/TaskIterator.h"
#include "OmbrelithHelper/TaskProcessSource.h"
#include "Sampling/HelperContract.h"

#ifndef OMBRELITH_APP_PROGRAM
#define OMBRELITH_APP_PROGRAM "/usr/bin/Ombrelith"
#endif
#ifndef OMBRELITH_VERSION
#define OMBRELITH_VERSION ""
#endif

int main(int argc, char** argv) {
  using namespace ombrelith;
  auto log = core::logger("helper", "helper");
  auto refuse = [&](const std::string& why) {
    log->error("Refusing to serve: {}", why);
    return 1;
  };

  auto options = helper::parseHelperOptions(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)),
      {std::nullopt, OMBRELITH_APP_PROGRAM, std::string(sampling::HelperIdentity::socketGroup)});
  if (!options) return refuse(options.error());

  auto group = helper::resolveGroup(options->group);
  if (!group) return refuse(group.error());
  if (auto program = helper::checkAllowedProgram(options->allowedProgram, ::geteuid()); !program)
    return refuse("allowed program " + program.error());

  // While this is the only thread: the drive reader takes CAP_SYS_ADMIN with
  // it, and the process that reads clients' requests gives it up.
  std::unique_ptr<helper::DriveLogReader> drives;
  if (auto started = helper::DriveLogReader::start(helper::HelperService::driveLogs))
    drives = std::move(*started);
  else
    log->error("No drive health: {}", started.error());
  // The task reader is loaded once, with CAP_BPF and CAP_PERFMON, and read
  // for the helper's life without them; CAP_SETUID and CAP_SETGID serve only
  // the child that its first reading is checked against.
  auto iterator = options->readProc ? std::expected<std::unique_ptr<helper::TaskIterator>, std::string>(
                                          std::unexpected(std::string("asked to read /proc (--read-proc)")))
                                    : helper::TaskIterator::load();
  for (int capability : {CAP_SYS_ADMIN, CAP_BPF, CAP_PERFMON, CAP_SETUID, CAP_SETGID})
    if (auto dropped = helper::dropCapability(capability); !dropped) return refuse(dropped.error());

  // SIGTERM (systemd stopping the unit) and SIGINT end the serving loop in
  // order; they are taken through a signalfd, so every thread blocks them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  core::UniqueFd stop(::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
  if (!stop) return refuse("no signal descriptor");

  std::variant<std::monostate, core::UniqueFd, helper::OwnSocket> listening;
  int listener = -1;
  if (options->socket) {
    auto own = helper::OwnSocket::listenAt(*options->socket, *group);
    if (!own) return refuse(own.error());
    listener = own->fd();
    listening.emplace<helper::OwnSocket>(std::move(*own));
  } else {
    auto passed = helper::activatedSocket();
    if (!passed) return refuse(passed.error() + " (or give --socket PATH)");
    listener = passed->get();
    listening.emplace<core::UniqueFd>(std::move(*passed));
  }

  // The hiding rule is read again whenever the system's mount table changes:
  // a remount of /proc with other options holds from the next answer on.
  helper::TaskProcessSource processes(std::move(iterator));
  helper::RuleFollowingTable following(processes, helper::ProcMountRuleWatch(),
                                       [&processes](const helper::ProcMountRule& rule) { processes.setRule(rule); });
  helper::HelperService service(following, OMBRELITH_VERSION, [&drives] {
    return drives ? drives->read() : std::vector<sampling::HelperDriveLog>{};
  });
  helper::HelperServer server(listener, stop.get(), service, {options->allowedProgram, *group});
  return server.run();
}
