// Draws every widget and control, and the widget gallery, offscreen in light
// and dark into a folder with a contact sheet (index.html).
// scripts/render-gallery runs it after the interface's gallery.
//
//   OmbrelithWidgetsGallery <folder>

#include <QApplication>
#include <QByteArray>
#include <iostream>

#include "OmbrelithWidgets/WidgetRenders.h"
#include "UI/Foundation/Symbols.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: OmbrelithWidgetsGallery <folder>\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
  QApplication application(argc, argv);
  ombrelith::ui::Symbols::useThemeFallback();
  const std::filesystem::path folder = argv[1];
  const auto problems = ombrelith::widgets::writeWidgetGallery(folder, OMBRELITH_WIDGET_FIXTURES);
  for (const auto& problem : problems) std::cerr << "not written: " << problem << "\n";
  std::cout << "widgets drawn into " << folder.string() << "; the contact sheet is " << (folder / "index.html").string()
            << "\n";
  return problems.empty() ? 0 : 1;
}
