#pragma once

// Quitting from the app list: which apps may be offered a quit, and the
// requests that go to the one confirm-then-terminate flow, with the toast
// that says how it went.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Termination.h"
#include "UI/Foundation/ConfirmedAction.h"

namespace ombrelith::ui {

class AppServices;

namespace AppQuit {

// This app's own id as the desktop knows it; absent when it cannot be read.
std::optional<std::string> ownBundleID();
// False for the system's identities and for this app itself; true when
// either id is missing.
bool isQuittable(const core::AppIdentity& app);

// The request for an app with the given processes; none for an identity
// that may not be quit. The message counts the aggregate's processes.
std::optional<ConfirmedAction::Request> request(const core::AppAggregate& app, std::vector<std::int32_t> pids,
                                                core::TerminationMode mode, ConfirmedAction::Presenter presenter);
// The request for one process; none for a process of the system's row or
// this app's own process.
std::optional<ConfirmedAction::Request> request(const core::ProcessSample& process, core::TerminationMode mode,
                                                ConfirmedAction::Presenter presenter);

// Put up the request; once it has run, a toast tells what came of it.
void confirmQuit(AppServices& services, const core::AppAggregate& app, std::vector<std::int32_t> pids,
                 core::TerminationMode mode, ConfirmedAction::Presenter presenter);
void confirmQuit(AppServices& services, const core::ProcessSample& process, core::TerminationMode mode,
                 ConfirmedAction::Presenter presenter);

}  // namespace AppQuit

}  // namespace ombrelith::ui
