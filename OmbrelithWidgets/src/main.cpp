// The widget program: the desktop's host for Ombrelith's widgets and
// controls. It shows the widgets the user placed, each in its own small
// window, and the gallery that places them; it starts at login while any
// widget is placed.
//
//   OmbrelithWidgets             the placed widgets, or the gallery when there are none
//   OmbrelithWidgets --gallery   the placed widgets and the gallery

#include <QApplication>
#include <QCoreApplication>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Ombrelith/SingleInstance.h"
#include "OmbrelithWidgets/InstanceAppChannel.h"
#include "OmbrelithWidgets/PlacedWidgets.h"
#include "OmbrelithWidgets/WidgetHost.h"
#include "UI/Foundation/Symbols.h"

int main(int argc, char** argv) {
  using namespace ombrelith;
  bool gallery = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gallery") == 0) gallery = true;
  }
  // One widget program per user, on the app's kind of channel in a folder
  // of its own: a later launch (the menu entry) opens the running one's gallery.
  std::function<void()> showGallery;
  std::optional<shell::SingleInstance> instance;
  auto lock = shell::SingleInstance::Lock::failed;
  if (const auto runtime = shell::SingleInstance::runtimeFolder()) {
    const auto folder = *runtime / "widgets";
    std::error_code error;
    if (std::filesystem::create_directory(folder, error) || !error) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
      instance.emplace(folder, [&showGallery](shell::HandOff) {
        if (showGallery) showGallery();
      });
      lock = instance->acquire();
    }
  }
  if (lock == shell::SingleInstance::Lock::heldElsewhere) {
    QCoreApplication handing(argc, argv);
    return instance->handOver(shell::HandOff{"/", {"--gallery"}}) == shell::SingleInstance::Claim::handedOff ? 0 : 1;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("OmbrelithWidgets");
  QApplication::setDesktopFileName("app.ombrelith.OmbrelithWidgets");
  if (lock == shell::SingleInstance::Lock::acquired) instance->listen();
  QApplication::setQuitOnLastWindowClosed(false);
  ui::Symbols::useThemeFallback();

  const std::filesystem::path ownFolder = QCoreApplication::applicationDirPath().toStdString();
  const auto appProgram = widgets::InstanceAppChannel::appProgram(ownFolder);
  widgets::InstanceAppChannel channel(
      [appProgram] { return appProgram && widgets::InstanceAppChannel::startDetached(*appProgram); });
  widgets::WidgetHost host(widgets::WidgetSetup::installed(), channel,
                           widgets::PlacedWidgets::forUser(QCoreApplication::applicationFilePath().toStdString()),
                           core::WallClock::system(), core::LocalCalendar::current());
  QObject::connect(&host, &widgets::WidgetHost::allRemoved, &app, [] { QCoreApplication::quit(); });
  showGallery = [&host] { host.showGallery(); };
  const std::size_t shown = host.start();
  if (gallery || shown == 0) host.showGallery();
  const int status = app.exec();
  showGallery = nullptr;
  return status;
}
