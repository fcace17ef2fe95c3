#pragma once

// The checkup's shared pieces as the running app fills them from its hub:
// the quit requests every surface makes, the slowdown and unused-apps
// models, and the slowdown sheet. Previews and tests build them through
// these too.

namespace ombrelith::ui {

class AppServices;
struct QuitRequestServices;
struct SlowdownServices;
struct SlowdownSheetServices;
struct UnusedAppsServices;

// The hub's toast is guarded: a stop or a file shown later may report after
// the hub has gone.
QuitRequestServices quitRequestServices(AppServices& hub);
// These two read the hub's page services: the models are built through them
// once those exist.
SlowdownServices slowdownServices(AppServices& hub);
UnusedAppsServices unusedAppsServices(AppServices& hub);
SlowdownSheetServices slowdownSheetServices(AppServices& hub);

}  // namespace ombrelith::ui
