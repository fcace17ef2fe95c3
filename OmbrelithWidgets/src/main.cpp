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

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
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
  QApplication app(argc, argv);
  QApplication::setApplicationName("OmbrelithWidgets");
  QApplication::setDesktopFileName("app.ombrelith.Ombrelith");
  QApplication::setQuitOnLastWindowClosed(false);
  ui::Symbols::useThemeFallback();

  const std::filesystem::path ownFolder = QCoreApplication::applicationDirPath().toStdString();
  const auto appProgram = widgets::InstanceAppChannel::appProgram(ownFolder);
  widgets::InstanceAppChannel channel([appProgram] {
    return appProgram && widgets::InstanceAppChannel::startDetached(*appProgram);
  });
  widgets::WidgetHost host(widgets::WidgetSetup::installed(), channel,
                           widgets::PlacedWidgets::forUser(QCoreApplication::applicationFilePath().toStdString()),
                           core::WallClock::system(), core::LocalCalendar::current());
  QObject::connect(&host, &widgets::WidgetHost::allRemoved, &app, [] { QCoreApplication::quit(); });
  const std::size_t shown = host.start();
  if (gallery || shown == 0) host.showGallery();
  return app.exec();
}
