#pragma once

// The items of the app list's row menus and swipe actions, in order, with
// their texts and the rules that replace the quit items by a disabled note
// (the system's own processes, other people's, this app itself). The list
// turns them into menus and carries out the chosen action.

#include <string>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "Core/Records/Snapshot.h"

namespace ombrelith::ui {

enum class AppListAction {
  none,  // a disabled note or a divider
  quit,
  forceQuit,
  getInfo,
  history,
  connections,
  showInFiles,
  mute,
  unmute,
};

struct AppListMenuItem {
  AppListAction action = AppListAction::none;
  std::string text;  // empty for a divider
  bool enabled = true;
  bool destructive = false;
  bool isDivider() const { return text.empty(); }
  friend bool operator==(const AppListMenuItem&, const AppListMenuItem&) = default;
};

namespace AppListActions {

// Why an identity of kind system cannot be quit: other people's processes,
// or the system's own.
std::string quitNote(const core::AppIdentity& app);
std::vector<AppListMenuItem> appMenu(const core::AppIdentity& app, bool muted);
std::vector<AppListMenuItem> processMenu(const core::ProcessSample& process, const core::AppIdentity& app);
// Force quit first (a full swipe), then quit; none where quitting is not
// offered.
std::vector<AppListMenuItem> swipeActions(const core::AppIdentity& app);

}  // namespace AppListActions

}  // namespace ombrelith::ui
