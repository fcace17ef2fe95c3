#include "UI/Shared/Checkup/QuitRequests.h"

#include <unistd.h>

#include <QPointer>
#include <QUrl>
#include <filesystem>

#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"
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
  const auto id = request.id;
  if (!services.confirmedAction.request(std::move(request))) return std::nullopt;
  return id;
}

}  // namespace

std::map<std::int32_t, std::uint64_t> listedStartsOf(const std::vector<std::int32_t>& pids,
                                                     std::optional<core::Date> seenAt,
                                                     const platform::SystemRoots& roots) {
  std::map<std::int32_t, std::uint64_t> starts;
  for (const auto pid : pids) {
    if (pid <= 0) continue;
    const auto ticks = platform::processStartTicks(pid, roots);
    if (!ticks) continue;
    // The boot time is kept in whole seconds, so a start reads up to a
    // second early; the second of slack keeps the process shown.
    if (seenAt)
      if (const auto started = platform::processStartTime(pid, roots);
          started && *started > *seenAt + std::chrono::seconds(1)) {
        starts.emplace(pid, notTheListedStart);
        continue;
      }
    starts.emplace(pid, *ticks);
  }
  return starts;
}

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

bool canTerminate(const core::AppIdentity& app) {
  if (app.kind == core::AppIdentity::Kind::system || isSystemID(app.id)) return false;
  if (!app.bundleID) return true;
  return *app.bundleID != ownAppID;
}

std::optional<core::UUID> requestQuit(const QuitRequestServices& services, const core::AppAggregate& app,
                                      std::vector<std::int32_t> pids, core::TerminationMode mode,
                                      ConfirmedAction::Presenter presenter, AfterRun afterRun) {
  if (!canTerminate(app.app)) return std::nullopt;
  const auto texts = quitTexts(app, mode);
  ConfirmedAction::Request request;
  request.title = texts.title;
  request.message = texts.message;
  request.confirmTitle = texts.confirmTitle;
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
  request.listedStarts = listedStartsOf({process.pid}, seenAt ? seenAt : latestListTime(services));
  request.targets.push_back(core::TerminationTarget::process(process.pid));
  request.mode = mode;
  request.presenter = presenter;
  return ask(services, std::move(request), uiText("“%@”", isolatedName(process.name)), std::move(afterRun));
}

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
  if (app.kind != core::AppIdentity::Kind::app && app.kind != core::AppIdentity::Kind::terminal) return;
  if (app.iconKey.empty()) return;
  std::error_code error;
  const std::filesystem::path file(app.iconKey);
  if (!std::filesystem::exists(file, error)) return;
  showInFiles(file.string(), services.showToast.get());
}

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
