#pragma once

// The one way the interface asks to quit or force quit an app or a single
// process: the guards that keep the system and this app off limits, the
// confirmation texts, and the toast that tells how the stop went. Every
// surface (app list, process details, quick search, the slowdown and unused-apps
// sheets) builds its request here and hands it to the app's confirmation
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
#include "Platform/SystemRoots.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/Required.h"

namespace ombrelith::platform {
class ProcessInspection;
}

namespace ombrelith::ui {

class LiveMetrics;

// What a quit request uses of the app: the live figures whose latest
// snapshot lists the apps and when it was read, the one confirmation flow,
// the toast, and whether this app may signal every user's processes. The
// references must outlive the requests' runs.
struct QuitRequestServices {
  LiveMetrics& metrics;
  ConfirmedAction& confirmedAction;
  // Tells how a stop went, and where the file manager could not show a file.
  Required<std::function<void(const std::string& text)>> showToast;
  // True when this app runs as root.
  Required<std::function<bool()>> signalsAnyProcess;
};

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
// One line per process, its command line and folder ("~" for `home`), at
// most six and a count of the rest: what a quit of a bare-named app ends.
std::string quitProcessListing(std::vector<std::int32_t> pids, const platform::ProcessInspection& inspection,
                               const std::string& home);

// The start of each of the processes as the user saw them, read when a
// request is built: the pids come from a list read at `seenAt` (a snapshot a
// few seconds old, the details of a process) and wait in a dialog, so the
// flow and the terminator skip one handed to another process meanwhile. A
// pid whose process now started after `seenAt` is already another process:
// it is listed with a start no process has, so it is never signalled.
std::map<std::int32_t, std::uint64_t> listedStartsOf(const std::vector<std::int32_t>& pids,
                                                     std::optional<core::Date> seenAt = std::nullopt,
                                                     const platform::SystemRoots& roots = {});
inline constexpr std::uint64_t notTheListedStart = UINT64_MAX;

// Whether the interface may offer to quit this app: never the system's own
// processes, never this app.
bool canTerminate(const core::AppIdentity& app);

// Optional: runs on the interface thread once the request's own confirmed
// run has ended (never after a cancel or a drop).
using AfterRun = std::function<void()>;

// Each answers the id of the request it handed to the flow, or nothing when
// it was refused (the system, unless the app may signal any process and the
// target is one process; this app; this process or one of id 1 or below; an
// app no longer in the latest snapshot; or a stop already running).
// The pids come from the live model's latest snapshot (or a list built from it).
std::optional<core::UUID> requestQuit(const QuitRequestServices& services, const core::AppAggregate& app,
                                      std::vector<std::int32_t> pids, core::TerminationMode mode,
                                      ConfirmedAction::Presenter presenter, AfterRun afterRun = {});
// `seenAt`: when the process was read as the user saw it; without it, the
// time of the live model's latest snapshot.
std::optional<core::UUID> requestQuit(const QuitRequestServices& services, const core::ProcessSample& process,
                                      core::TerminationMode mode, ConfirmedAction::Presenter presenter,
                                      AfterRun afterRun = {}, std::optional<core::Date> seenAt = std::nullopt);
// A plain quit of an app found in the live model's latest snapshot, with its
// processes there in snapshot order.
std::optional<core::UUID> requestQuit(const QuitRequestServices& services, const std::string& appID,
                                      ConfirmedAction::Presenter presenter, AfterRun afterRun = {});

// Reveals an app's desktop file (or program) in the file manager; nothing
// for other kinds or when no file is there; where nothing could show it,
// the toast says so.
void showInFinder(const QuitRequestServices& services, const core::AppIdentity& app);

// The toast that tells what came of a stop: `name` is the app's name or a
// process's quoted name. A stop that answered no result at all (refused, or
// failed) says so rather than reporting success.
std::string terminationToast(const TerminationOutcome& outcome, const std::string& name, core::TerminationMode mode);

}  // namespace ombrelith::ui
