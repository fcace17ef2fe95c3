// The gallery program: draws every screen of the interface offscreen from
// the demonstration data, in light and dark, into a folder with a contact
// sheet (index.html). It needs no display. scripts/render-gallery builds and
// runs it.
//
//   OmbrelithGallery <folder>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <iostream>

#include "UI/Gallery/ScreenGallery.h"

namespace {

// The offscreen platform says, for every window shown, that it cannot do
// what only a real screen does; the rest of Qt's messages pass through.
void quietOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support"))) return;
  std::cerr << qFormatLogMessage(type, context, message).toStdString() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: OmbrelithGallery <folder>\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  qInstallMessageHandler(quietOffscreenNotices);
  QApplication application(argc, argv);

  const std::filesystem::path folder = argv[1];
  const auto result = ombrelith::ui::writeGallery(folder, ombrelith::ui::screens());
  int blank = 0;
  for (const auto& render : result.renders) {
    if (!render.blank) continue;
    ++blank;
    std::cerr << "blank: " << render.file << "\n";
  }
  for (const auto& file : result.failures) std::cerr << "not written: " << file << "\n";
  std::cout << result.renders.size() << " screens drawn into " << folder.string() << "; the contact sheet is "
            << (folder / "index.html").string() << "\n";
  return result.failures.empty() && blank == 0 ? 0 : 1;
}
