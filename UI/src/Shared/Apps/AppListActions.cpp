/*
 * Decides which actions an app row, a process row and a swipe offer, and with what wording. The
 * functions only build lists of items; carrying out the chosen action is left to the caller. Names
 * are passed through isolatedName before they go into a text.
 */
#include "UI/Shared/Apps/AppListActions.h"

#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Checkup/QuitRequests.h"

namespace ombrelith::ui {

// Processes of other users get their own sentence, so that id is tested first; any other app
// passed in gets the one naming the system.
std::string AppListActions::quitNote(const core::AppIdentity& app) {
  if (app.id == core::AppIdentity::otherUsers().id)
    return uiText("Other people's processes can't be quit from Ombrelith.");
  // Read once: the system's name does not change while the app runs.
  static const std::string system = uiText("%@ processes can't be quit from Ombrelith.", core::systemName());
  return system;
}

std::vector<AppListMenuItem> AppListActions::appMenu(const core::AppIdentity& app, bool muted) {
  using A = AppListAction;
  std::vector<AppListMenuItem> items;
  const bool isSystem = app.kind == core::AppIdentity::Kind::system;
  if (canTerminate(app)) {
    items.push_back({A::quit, uiText("Quit %@…", isolatedName(app.name))});
    items.push_back({A::forceQuit, uiText("Force Quit %@…", isolatedName(app.name)), true, true});
  } else {
    // An app that cannot be terminated and is not of the system kind is taken to be Ombrelith
    // itself. The line is disabled and carries no action, so it only explains why quitting is not
    // offered.
    items.push_back({A::none, isSystem ? quitNote(app) : uiText("This is Ombrelith"), false});
  }
  items.push_back({});
  // The test is on the one system id, not on the kind, so another entry of the system kind still
  // gets this item.
  if (app.id != core::AppIdentity::system().id) items.push_back({A::getInfo, uiText("Get Info…")});
  items.push_back({A::history, uiText("History…")});
  items.push_back({A::connections, uiText("Connections…")});
  if (app.kind == core::AppIdentity::Kind::app || app.kind == core::AppIdentity::Kind::terminal)
    items.push_back({A::showInFiles, uiText("Show in Files")});
  // System entries get no mute item. For the others the present state picks the single item that
  // reverses it.
  if (!isSystem) {
    items.push_back({});
    items.push_back(muted ? AppListMenuItem{A::unmute, uiText("Unmute Alerts for %@", isolatedName(app.name))}
                          : AppListMenuItem{A::mute, uiText("Mute Alerts for %@", isolatedName(app.name))});
  }
  return items;
}

std::vector<AppListMenuItem> AppListActions::processMenu(const core::ProcessSample& process,
                                                         const core::AppIdentity& app) {
  using A = AppListAction;
  std::vector<AppListMenuItem> items;
  if (app.kind == core::AppIdentity::Kind::system) {
    items.push_back({A::none, quitNote(app), false});
  } else {
    items.push_back({A::quit, uiText("Quit “%@”…", isolatedName(process.name))});
    items.push_back({A::forceQuit, uiText("Force Quit “%@”…", isolatedName(process.name)), true, true});
  }
  items.push_back({});
  items.push_back({A::getInfo, uiText("Get Info…")});
  return items;
}

// An empty list means that the row offers no swipe. Force Quit comes first here, the reverse of
// the menus.
std::vector<AppListMenuItem> AppListActions::swipeActions(const core::AppIdentity& app) {
  if (!canTerminate(app)) return {};
  return {{AppListAction::forceQuit, uiText("Force Quit"), true, true}, {AppListAction::quit, uiText("Quit")}};
}

}  // namespace ombrelith::ui
