#pragma once

// The settings window's and the first-run sheet's services as the running
// app fills them from the hub.

namespace ombrelith::ui {

class AppServices;
struct SettingsServices;

SettingsServices settingsServices(AppServices& hub);

}  // namespace ombrelith::ui
