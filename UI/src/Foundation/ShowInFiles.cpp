/*
 * Shows an item or folder in the desktop's file manager and falls back in steps when that fails. A
 * request goes over D-Bus first; an error there leads to the route's opener, and a failed opener
 * leads to the caller's notice. The bus reply and the opener's result arrive through callbacks, so
 * a request usually returns before its outcome is known. The app-level functions at the end pick
 * the route, either the desktop's or an override, and turn a failure into text for the user.
 */
#include "Foundation/ShowInFiles.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Log.h"
#include "Foundation/Texts.h"
#include "Platform/DesktopOpener.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PlainText.h"

namespace ombrelith::ui {

namespace show_in_files {

namespace {

// How long the opener has to fail before it counts as having opened the
// folder: openers that run the file manager in the foreground never end.
constexpr auto openerSettle = std::chrono::seconds(5);

// Runs `work` on the interface thread, if the application is still there.
void onInterfaceThread(std::function<void()> work) {
  // The queued connection runs the work later from the event loop, never inside this call, even
  // when the caller is already on the interface thread.
  if (auto* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

void openFallback(const Route& route, const QUrl& fallback, std::function<void()> nothingOpened) {
  // A route may have no opener; calling an empty std::function would throw, so this case counts as
  // nothing opened.
  if (!route.open) {
    if (nothingOpened) nothingOpened();
    return;
  }
  route.open(fallback, [nothingOpened = std::move(nothingOpened)](bool opened) {
    if (opened) return;
    core::logger("ui", "files")->warn("Show in Files: neither the file manager nor the opener showed the item");
    if (nothingOpened) nothingOpened();
  });
}

}  // namespace

Route desktop() {
  Route route;
  route.open = [](const QUrl& target, std::function<void(bool)> done) {
    const char* path = std::getenv("PATH");
    const auto opener = platform::findDesktopOpener(path ? path : "/usr/local/bin:/usr/bin:/bin");
    // Without an opener no thread starts, and done runs before this function returns.
    if (!opener) {
      done(false);
      return;
    }
    const std::string text = (target.isLocalFile() ? target.toLocalFile() : target.toString()).toStdString();
    // The opener may run as long as the program it opens: its thread is its
    // own, and it tells the interface thread once, as soon as it knows.
    std::thread([opener = *opener, text, done = std::move(done)] {
      platform::openWithDesktop(opener, text, openerSettle, [&done](platform::DesktopOpenOutcome outcome) {
        // The queued work holds its own copy of done, because it may run after this thread and its
        // closure are gone.
        onInterfaceThread([done, opened = outcome == platform::DesktopOpenOutcome::opened] { done(opened); });
      });
    }).detach();
  };
  return route;
}

namespace {

// Asks the file manager for `method` over `items`; where none answers,
// opens `target`; where that opens nothing either, runs `nothingOpened`.
void ask(const Route& route, const QString& method, const QStringList& items, const QUrl& target,
         std::function<void()> nothingOpened) {
  // The connection name contains the address, so different bus addresses get separate connections.
  auto bus = route.busAddress.isEmpty()
                 ? QDBusConnection::sessionBus()
                 : QDBusConnection::connectToBus(route.busAddress,
                                                 QStringLiteral("ombrelith-show-in-files ") + route.busAddress);
  // The reply needs a running application to be delivered, so without one the request goes
  // straight to the fallback.
  if (!QCoreApplication::instance() || !bus.isConnected()) {
    openFallback(route, target, std::move(nothingOpened));
    return;
  }
  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                             QStringLiteral("/org/freedesktop/FileManager1"),
                                             QStringLiteral("org.freedesktop.FileManager1"), method);
  call << items << QString();
  // An error reply, a missing service or three seconds of silence all finish the watcher with an
  // error. The application is its parent and frees it if no reply comes before shutdown.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3'000), QCoreApplication::instance());
  // Route and target are copied because the caller's references may be gone when the reply
  // arrives. deleteLater is used since the watcher is still emitting its signal here.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [watcher, route, target, nothingOpened = std::move(nothingOpened)]() mutable {
                     if (watcher->isError()) openFallback(route, target, std::move(nothingOpened));
                     watcher->deleteLater();
                   });
}

}  // namespace

void show(const Route& route, const std::string& path, const QUrl& fallback, std::function<void()> nothingOpened) {
  const QFileInfo item(QString::fromStdString(path));
  const QUrl target = fallback.isEmpty() ? QUrl::fromLocalFile(item.absolutePath()) : fallback;
  ask(route, QStringLiteral("ShowItems"),
      QStringList{QUrl::fromLocalFile(item.absoluteFilePath()).toString(QUrl::FullyEncoded)}, target,
      std::move(nothingOpened));
}

// The folder is already an address and is sent unchanged. Unlike in show, an empty fallback is not
// replaced.
void showFolder(const Route& route, const QString& folder, const QUrl& fallback, std::function<void()> nothingOpened) {
  ask(route, QStringLiteral("ShowFolders"), QStringList{folder}, fallback, std::move(nothingOpened));
}

}  // namespace show_in_files

std::string showInFilesFailedText(const std::string& path) {
  const std::filesystem::path file(path);
  return uiText(
      "Couldn't show “%@” in Files. It is in %@.", isolatedName(file.filename().string()),
      isolatedName(core::Formatters::displayPath(file.parent_path().string(), QDir::homePath().toStdString())));
}

namespace {

std::optional<show_in_files::Route>& overridingRoute() {
  static std::optional<show_in_files::Route> route;
  return route;
}

// The override is looked up on each call, so it takes effect even after the desktop route has been
// built.
const show_in_files::Route& desktopRoute() {
  static const show_in_files::Route route = show_in_files::desktop();
  return overridingRoute() ? *overridingRoute() : route;
}

// The text is built only when the failure is reported, and an empty notice is accepted.
std::function<void()> telling(FilesNotice tell, std::string path) {
  return [tell = std::move(tell), path = std::move(path)] {
    if (tell) tell(showInFilesFailedText(path));
  };
}

}  // namespace

// There is one slot, so overrides do not nest: a second replaces the first, and the end of either
// restores the desktop's route.
show_in_files::RouteOverride::RouteOverride(Route route) { overridingRoute() = std::move(route); }
show_in_files::RouteOverride::~RouteOverride() { overridingRoute().reset(); }

void showInFiles(const std::string& path, FilesNotice tell, const QUrl& fallback) {
  show_in_files::show(desktopRoute(), path, fallback, telling(std::move(tell), path));
}

void showFolderInFiles(const QString& folder, const QUrl& fallback, FilesNotice tell) {
  const std::string shown = (fallback.isLocalFile() ? fallback.toLocalFile() : folder).toStdString();
  show_in_files::showFolder(desktopRoute(), folder, fallback, telling(std::move(tell), shown));
}

}  // namespace ombrelith::ui
