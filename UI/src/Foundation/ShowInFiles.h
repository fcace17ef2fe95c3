#pragma once

// The pieces `showInFiles` is made of, with the bus and the opener open to
// tests: the file manager's ShowItems request on a bus, then the desktop's
// opener on the fallback, then the caller's notice.

#include <QString>
#include <QUrl>
#include <functional>
#include <string>

namespace ombrelith::ui::show_in_files {

// Opens `target` and tells `done`, on the interface thread, whether
// anything opened.
using Opener = std::function<void(const QUrl& target, std::function<void(bool opened)> done)>;

struct Route {
  // The bus the file manager is asked on: empty for the session bus.
  QString busAddress;
  Opener open;
};

// The session bus and the desktop's opener (xdg-open), run on a thread of
// its own so a slow one never holds the interface.
Route desktop();

// Asks the file manager on the route's bus to show `path` selected; where
// none answers, opens `fallback` (by default the folder that holds the
// item); where that opens nothing either, runs `nothingOpened`.
void show(const Route& route, const std::string& path, const QUrl& fallback, std::function<void()> nothingOpened);

// The same for a folder the file manager opens by its address (a "trash:///"
// view, say): ShowFolders, then `fallback`, then `nothingOpened`.
void showFolder(const Route& route, const QString& folder, const QUrl& fallback, std::function<void()> nothingOpened);

// Sends the app's Show in Files along `route` rather than the desktop's
// while it lives, so a test can stand a place's request before a bus
// without a file manager and an opener that opens nothing.
class RouteOverride {
 public:
  explicit RouteOverride(Route route);
  ~RouteOverride();
  RouteOverride(const RouteOverride&) = delete;
  RouteOverride& operator=(const RouteOverride&) = delete;
};

}  // namespace ombrelith::ui::show_in_files
