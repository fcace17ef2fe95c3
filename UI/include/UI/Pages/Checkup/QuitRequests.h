#pragma once

// The one way the interface asks to quit or force quit an app or a single
// process: the guards that keep the system and this app off limits, the
// confirmation texts, and the toast that tells how the stop went. Every
// surface (app list, process details, quick search, the slowdown and unused-apps
// sheets) builds its request here and hands it to the hub's confirmation
// flow, which shows it over the surface it names.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/UUID.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Termination.h"
#include "UI/Foundation/ConfirmedAction.h"

namespace ombrelith::ui {

class AppServices;

// This program's own desktop id, which stands in for its bundle identifier.
inline constexpr const char* ownAppID = "app.ombrelith.Ombrelith";

// What a confirmation says.
struct QuitTexts {
  std::string title;
  std::string message;
  std::string confirmTitle;
  friend bool operator==(const QuitTexts&, const QuitTexts&) = default;
};
QuitTexts quitTexts(const core::AppAggregate& app, core::TerminationMode mode);
QuitTexts quitTexts(const core::ProcessSample& process, core::TerminationMode mode);

// The current start of each of the processes, read when a request is built:
// the pids come from a snapshot a few seconds old and wait in a dialog, so
// the flow skips one handed to another process meanwhile.
std::map<std::int32_t, std::uint64_t> listedStartsOf(const std::vector<std::int32_t>& pids);

// Whether the interface may offer to quit this app: never the system's own
// processes, never this app.
bool canTerminate(const core::AppIdentity& app);

// Optional: runs on the interface thread once the request's own confirmed
// run has ended (never after a cancel or a drop).
using AfterRun = std::function<void()>;

// Each answers the id of the request it handed to the flow, or nothing when
// it was refused (the system, this app, this process, an app no longer in
// the latest snapshot, or a stop already running).
std::optional<core::UUID> requestQuit(AppServices& services, const core::AppAggregate& app,
                                      std::vector<std::int32_t> pids, core::TerminationMode mode,
                                      ConfirmedAction::Presenter presenter, AfterRun afterRun = {});
std::optional<core::UUID> requestQuit(AppServices& services, const core::ProcessSample& process,
                                      core::TerminationMode mode, ConfirmedAction::Presenter presenter,
                                      AfterRun afterRun = {});
// A plain quit of an app found in the live model's latest snapshot, with its
// processes there in snapshot order.
std::optional<core::UUID> requestQuit(AppServices& services, const std::string& appID,
                                      ConfirmedAction::Presenter presenter, AfterRun afterRun = {});

// Reveals an app's desktop file (or program) in the file manager; nothing
// for other kinds or when no file is there.
void showInFinder(const core::AppIdentity& app);

}  // namespace ombrelith::ui
