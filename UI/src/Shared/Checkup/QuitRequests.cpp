/*
 * Turns a wish to quit an app or process into a confirmation request, and the outcome into a
 * toast. The requestQuit overloads refuse what may not be stopped, write the texts, record when
 * each listed process started, and pass the request to the shared ConfirmedAction flow through
 * ask. They return the request's ID, or nothing if it was refused. Recording the start times lets
 * a process ID that was reused since the user saw the list be told apart from the process shown
 * there. The same services also serve showInFinder, which reveals an app's file.
 */
#include "UI/Shared/Checkup/QuitRequests.h"

#include <unistd.h>

#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"
#include "Platform/ProcessInDepth.h"
#include "Platform/ProcessStart.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

namespace {

bool isSystemID(const std::string& appID) { return appID == core::AppIdentity::system().id; }

// When the list the user chose from was read: the latest snapshot's time.
std::optional<core::Date> latestListTime(const QuitRequestServices& services) {
  if (const auto& snapshot = services.metrics.snapshot()) return snapshot->at;
  return std::nullopt;
}

std::optional<core::UUID> ask(const QuitRequestServices& services, ConfirmedAction::Request request,
                              std::string toastName, AfterRun afterRun) {
  // The flow belongs to whoever filled the services, with the toast.
  QPointer<ConfirmedAction> flow(&services.confirmedAction);
  const auto mode = request.mode;
  request.completion = [flow, toast = services.showToast, toastName = std::move(toastName), mode,
                        afterRun = std::move(afterRun)](const TerminationOutcome& outcome) {
    // A flow gone by the time the results arrive shows nothing.
    if (!flow) return;
    toast(terminationToast(outcome, toastName, mode));
    if (afterRun) afterRun();
  };
  // The ID is read before the request is moved away in the next statement.
  const auto id = request.id;
  if (!services.confirmedAction.request(std::move(request))) return std::nullopt;
  return id;
}

}  // namespace

// Maps each process ID to its start in ticks, which together identify one process. IDs whose start
// can't be read are left out of the map.
std::map<std::int32_t, std::uint64_t> listedStartsOf(const std::vector<std::int32_t>& pids,
                                                     std::optional<core::Date> seenAt,
                                                     const platform::SystemRoots& roots) {
  std::map<std::int32_t, std::uint64_t> starts;
  for (const auto pid : pids) {
    // Zero and negative numbers name process groups when signalling, not single processes.
    if (pid <= 0) continue;
    const auto ticks = platform::processStartTicks(pid, roots);
    if (!ticks) continue;
    // The boot time is kept in whole seconds, so a start reads up to a
    // second early; the second of slack keeps the process shown.
    if (seenAt)
      if (const auto started = platform::processStartTime(pid, roots);
          started && *started > *seenAt + std::chrono::seconds(1)) {
        // Started after the list was read, so this is another process under a reused ID, and the
        // marker is stored in place of its real start. With a list read at 100.0 s, a start at
        // 100.8 s is accepted and one at 101.5 s gets the marker.
        starts.emplace(pid, notTheListedStart);
        continue;
      }
    starts.emplace(pid, *ticks);
  }
  return starts;
}

// The process count is passed twice to uiPlural: once to choose between the two sentences, once to
// fill in the number.
QuitTexts quitTexts(const core::AppAggregate& app, core::TerminationMode mode) {
  const auto name = isolatedName(app.app.name);
  if (mode == core::TerminationMode::forceQuit)
    return {uiText("Force Quit %@?", name),
            uiPlural("%lld process will close immediately. Unsaved changes will be lost.",
                     "%lld processes will close immediately. Unsaved changes will be lost.", app.processCount,
                     app.processCount),
            uiText("Force Quit")};
  return {uiText("Quit %@?", name),
          uiPlural("%lld process will close. %@ may ask to save changes first.",
                   "%lld processes will close. %@ may ask to save changes first.", app.processCount, app.processCount,
                   name),
          uiText("Quit")};
}

QuitTexts quitTexts(const core::ProcessSample& process, core::TerminationMode mode) {
  const auto pid = std::to_string(process.pid);
  if (mode == core::TerminationMode::forceQuit)
    return {uiText("Force Quit “%@” (PID %@)?", isolatedName(process.name), pid),
            uiText("It stops immediately, without a chance to clean up."), uiText("Force Quit")};
  return {uiText("Quit “%@” (PID %@)?", isolatedName(process.name), pid),
          uiText("It's asked to exit, and stopped after 5 seconds if it doesn't."), uiText("Quit")};
}

// Refuses system apps, by kind or by ID, and the app whose bundle ID is ownAppID. An app without a
// bundle ID can't be that one and is allowed.
bool canTerminate(const core::AppIdentity& app) {
  if (app.kind == core::AppIdentity::Kind::system || isSystemID(app.id)) return false;
  if (!app.bundleID) return true;
  return *app.bundleID != ownAppID;
}

// Sorting comes first because unique removes only neighbours that are equal. Eight different IDs
// give six lines and then "and 2 more processes".
std::string quitProcessListing(std::vector<std::int32_t> pids, const platform::ProcessInspection& inspection,
                               const std::string& home) {
  constexpr std::size_t mostListed = 6;
  constexpr std::size_t longestCommand = 160;
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  const auto shortened = [&home](std::string path) {
    // The home folder is matched as whole path parts: with /home/user, the path /home/user/src
    // becomes ~/src but /home/user2 stays as it is. A home of "/" is skipped, since it is the
    // start of every absolute path.
    if (!home.empty() && home != "/" && (path == home || path.starts_with(home + "/"))) path.replace(0, home.size(), "~");
    return path;
  };
  std::string out;
  for (std::size_t i = 0; i < pids.size() && i < mostListed; ++i) {
    std::string command;
    for (const auto& argument : inspection.arguments(pids[i])) {
      if (!command.empty()) command += ' ';
      command += argument;
    }
    // A process whose arguments come back empty still gets its line, so the listing accounts for
    // every ID.
    if (command.empty()) command = "?";
    // The limit counts bytes, and in UTF-8 the bytes after a character's first look like 10xxxxxx.
    // If a three-byte character fills bytes 158 to 160, the cut moves back from 160 to 158 and the
    // whole character is dropped.
    if (command.size() > longestCommand) {
      // Cut at a character's start, never inside one.
      std::size_t cut = longestCommand;
      while (cut > 0 && (static_cast<unsigned char>(command[cut]) & 0xC0) == 0x80) --cut;
      command = command.substr(0, cut) + "\u2026";
    }
    const auto folder = inspection.workingDirectory(pids[i]);
    if (!out.empty()) out += '\n';
    const auto pid = std::to_string(pids[i]);
    out += folder ? uiText("PID %@: %@, in %@", pid, isolatedName(command), isolatedName(shortened(*folder)))
                  : uiText("PID %@: %@", pid, isolatedName(command));
  }
  if (pids.size() > mostListed)
    out += '\n' + uiPlural("and %lld more process", "and %lld more processes",
                            static_cast<std::int64_t>(pids.size() - mostListed),
                            static_cast<std::int64_t>(pids.size() - mostListed));
  return out;
}

std::optional<core::UUID> requestQuit(const QuitRequestServices& services, const core::AppAggregate& app,
                                      std::vector<std::int32_t> pids, core::TerminationMode mode,
                                      ConfirmedAction::Presenter presenter, AfterRun afterRun) {
  if (!canTerminate(app.app)) return std::nullopt;
  const auto texts = quitTexts(app, mode);
  ConfirmedAction::Request request;
  request.title = texts.title;
  request.message = texts.message;
  // An app that is only a program's name ("python3") may gather unrelated
  // work, a dev server beside a script: the confirmation names each process
  // it ends, by its command line and folder.
  if (app.app.kind == core::AppIdentity::Kind::other && !pids.empty()) {
    // getenv returns null when HOME isn't set; the empty string then leaves the folders
    // unshortened.
    const char* home = std::getenv("HOME");
    request.message += "\n\n" + quitProcessListing(pids, platform::ProcessInspection(), home ? home : "");
  }
  request.confirmTitle = texts.confirmTitle;
  // Has to come before the next statement, which moves the process IDs into the target.
  request.listedStarts = listedStartsOf(pids, latestListTime(services));
  request.targets.push_back(core::TerminationTarget::app(app.app.id, std::move(pids)));
  request.mode = mode;
  request.presenter = presenter;
  return ask(services, std::move(request), isolatedName(app.app.name), std::move(afterRun));
}

std::optional<core::UUID> requestQuit(const QuitRequestServices& services, const core::ProcessSample& process,
                                      core::TerminationMode mode, ConfirmedAction::Presenter presenter,
                                      AfterRun afterRun, std::optional<core::Date> seenAt) {
  // One of the system's own processes only for an app that may signal any
  // process, as its details window offers; never process 1 or below, nor
  // this one.
  if (isSystemID(process.app) && !services.signalsAnyProcess()) return std::nullopt;
  if (process.pid <= 1 || process.pid == static_cast<std::int32_t>(::getpid())) return std::nullopt;
  const auto texts = quitTexts(process, mode);
  ConfirmedAction::Request request;
  request.title = texts.title;
  request.message = texts.message;
  request.confirmTitle = texts.confirmTitle;
  // A caller that shows an older list passes the time it was read. Judged by the latest snapshot
  // instead, a process that started in between would pass as the one shown.
  request.listedStarts = listedStartsOf({process.pid}, seenAt ? seenAt : latestListTime(services));
  request.targets.push_back(core::TerminationTarget::process(process.pid));
  request.mode = mode;
  request.presenter = presenter;
  return ask(services, std::move(request), uiText("“%@”", isolatedName(process.name)), std::move(afterRun));
}

// Finds the app and its processes by ID in the latest snapshot and always asks for a normal quit.
// Without a snapshot, or when the app is no longer in it, nothing is requested.
std::optional<core::UUID> requestQuit(const QuitRequestServices& services, const std::string& appID,
                                      ConfirmedAction::Presenter presenter, AfterRun afterRun) {
  const auto& snapshot = services.metrics.snapshot();
  if (!snapshot) return std::nullopt;
  const auto found = std::find_if(snapshot->apps.begin(), snapshot->apps.end(),
                                  [&](const core::AppAggregate& a) { return a.app.id == appID; });
  if (found == snapshot->apps.end()) return std::nullopt;
  std::vector<std::int32_t> pids;
  for (const auto& process : snapshot->processes)
    if (process.app == appID) pids.push_back(process.pid);
  return requestQuit(services, *found, std::move(pids), core::TerminationMode::quit, presenter, std::move(afterRun));
}

void showInFinder(const QuitRequestServices& services, const core::AppIdentity& app) {
  // Passing an error code makes the file checks below return false instead of throwing when a path
  // can't be examined.
  std::error_code error;
  // A desktop app is shown as its desktop entry, which stands in for it.
  if ((app.kind == core::AppIdentity::Kind::app || app.kind == core::AppIdentity::Kind::terminal) &&
      !app.iconKey.empty() && app.iconKey.starts_with('/') &&
      std::filesystem::is_regular_file(std::filesystem::path(app.iconKey), error))
    return showInFiles(app.iconKey, services.showToast.get());
  // Anything else is shown as the program its first process runs, as Get
  // Info's Executable shows it.
  if (const auto& list = services.metrics.appList()) {
    if (const auto found = list->processesByApp.find(app.id); found != list->processesByApp.end()) {
      std::vector<std::int32_t> pids;
      for (const auto& sample : found->second) pids.push_back(sample.pid);
      // Sorted so that the lowest process ID with a usable program path decides, whatever order
      // the list came in.
      std::sort(pids.begin(), pids.end());
      const platform::ProcessInspection inspection;
      for (const std::int32_t pid : pids)
        if (const auto program = inspection.executablePath(pid);
            program && program->starts_with('/') && std::filesystem::is_regular_file(*program, error))
          return showInFiles(*program, services.showToast.get());
    }
  }
  // Reached when neither a desktop entry nor a running process leads to a regular file.
  services.showToast.get()(uiText("Ombrelith can't tell where %@ is on this computer.", isolatedName(app.name)));
}

// No results at all means nothing could be stopped. Otherwise the counts are summed over all
// targets: 3 stopped and 2 left says that 2 processes are still running, while a normal quit that
// stopped none says the app is still open.
std::string terminationToast(const TerminationOutcome& outcome, const std::string& name, core::TerminationMode mode) {
  if (outcome.results.empty())
    return uiText("Couldn't stop %@. It may belong to %@ or another user.", name, core::systemName());
  std::size_t terminated = 0;
  std::size_t survivors = 0;
  for (const auto& result : outcome.results) {
    terminated += result.terminated.size();
    survivors += result.survivors.size();
  }
  const bool force = mode == core::TerminationMode::forceQuit;
  if (survivors == 0) return force ? uiText("%@ was force quit.", name) : uiText("%@ quit.", name);
  if (terminated > 0 || force)
    return uiText("%@ stopped, but %lld processes are still running.", name, static_cast<std::int64_t>(survivors));
  return uiText("%@ is still open. It may be asking to save, or it belongs to another user.", name);
}

}  // namespace ombrelith::ui
