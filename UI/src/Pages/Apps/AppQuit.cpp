#include "UI/Pages/Apps/AppQuit.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QPointer>

#include "Foundation/Texts.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MenuCommands.h"

namespace ombrelith::ui {

std::optional<std::string> AppQuit::ownBundleID() {
  if (!QCoreApplication::instance()) return std::nullopt;
  const auto name = QGuiApplication::desktopFileName();
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

bool AppQuit::isQuittable(const core::AppIdentity& app) {
  if (app.kind == core::AppIdentity::Kind::system) return false;
  const auto own = ownBundleID();
  if (!app.bundleID || !own) return true;
  return *app.bundleID != *own;
}

std::optional<ConfirmedAction::Request> AppQuit::request(const core::AppAggregate& app, std::vector<std::int32_t> pids,
                                                         core::TerminationMode mode,
                                                         ConfirmedAction::Presenter presenter) {
  if (!isQuittable(app.app)) return std::nullopt;
  const bool force = mode == core::TerminationMode::forceQuit;
  ConfirmedAction::Request request;
  request.mode = mode;
  request.presenter = presenter;
  request.title = force ? uiText("Force Quit %@?", app.app.name) : uiText("Quit %@?", app.app.name);
  request.message = force ? uiPlural("%lld process will close immediately. Unsaved changes will be lost.",
                                     "%lld processes will close immediately. Unsaved changes will be lost.",
                                     app.processCount, app.processCount)
                          : uiPlural("%lld process will close. %@ may ask to save changes first.",
                                     "%lld processes will close. %@ may ask to save changes first.", app.processCount,
                                     app.processCount, app.app.name);
  request.confirmTitle = force ? uiText("Force Quit") : uiText("Quit");
  request.targets.push_back({core::TerminationTarget::App{app.app.id, std::move(pids)}});
  return request;
}

std::optional<ConfirmedAction::Request> AppQuit::request(const core::ProcessSample& process, core::TerminationMode mode,
                                                         ConfirmedAction::Presenter presenter) {
  if (process.app == core::AppIdentity::system().id || process.pid == static_cast<std::int32_t>(::getpid()))
    return std::nullopt;
  const bool force = mode == core::TerminationMode::forceQuit;
  const auto pid = std::to_string(process.pid);
  ConfirmedAction::Request request;
  request.mode = mode;
  request.presenter = presenter;
  request.title =
      force ? uiText("Force Quit “%@” (PID %@)?", process.name, pid) : uiText("Quit “%@” (PID %@)?", process.name, pid);
  request.message = force ? uiText("It stops immediately, without a chance to clean up.")
                          : uiText("It's asked to exit, and stopped after 5 seconds if it doesn't.");
  request.confirmTitle = force ? uiText("Force Quit") : uiText("Quit");
  request.targets.push_back({core::TerminationTarget::Process{process.pid}});
  return request;
}

namespace app_quit {

void put(AppServices& services, ConfirmedAction::Request request, std::string toastName, core::TerminationMode mode) {
  QPointer<AppServices> hub(&services);
  request.completion = [hub, toastName = std::move(toastName), mode](const TerminationOutcome& outcome) {
    if (hub) hub->showToast(terminationToast(outcome, toastName, mode));
  };
  services.confirmedAction().request(std::move(request));
}

}  // namespace app_quit

void AppQuit::confirmQuit(AppServices& services, const core::AppAggregate& app, std::vector<std::int32_t> pids,
                          core::TerminationMode mode, ConfirmedAction::Presenter presenter) {
  if (auto made = request(app, std::move(pids), mode, presenter))
    app_quit::put(services, std::move(*made), app.app.name, mode);
}

void AppQuit::confirmQuit(AppServices& services, const core::ProcessSample& process, core::TerminationMode mode,
                          ConfirmedAction::Presenter presenter) {
  if (auto made = request(process, mode, presenter))
    app_quit::put(services, std::move(*made), uiText("“%@”", process.name), mode);
}

}  // namespace ombrelith::ui
