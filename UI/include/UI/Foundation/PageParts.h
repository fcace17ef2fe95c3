#pragma once

// Small pieces several pages are built from: the scrolling column a page
// lays its cards in, the capsule that shows a row's share, and the symbol of
// an accessory.

#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "Core/Records/SystemSample.h"
#include "UI/Foundation/Tokens.h"

class QVBoxLayout;

namespace ombrelith::ui {

// Dresses `page` in the window's colours for the desktop's scheme, fills it
// with a frameless scroll area and answers the column inside it (24-point
// margins), where the page adds its cards.
QVBoxLayout* scrollingPageColumn(QWidget& page);

// A row's share of the largest as a capsule from the leading edge in the
// tab's colour, never under 2 points; a share that is not a number draws the
// least capsule.
class ShareBar : public QWidget {
 public:
  ShareBar(double fraction, MetricTab tab, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double fraction_;
  MetricTab tab_;
};

// Asks the desktop's file manager to show `path` selected in its folder (its
// ShowItems request on the session bus), without waiting on the interface
// thread; where no file manager answers, the desktop's opener opens
// `fallback` instead (by default the folder that holds the item); where that
// opens nothing either, `nothingOpened` runs on the interface thread, for
// the caller to say so.
void showInFiles(const std::string& path, const QUrl& fallback = {}, std::function<void()> nothingOpened = {});
// Opens a folder by its address in the file manager (ShowFolders), else
// `fallback` through the desktop's opener, else runs `nothingOpened`.
void showFolderInFiles(const QString& folder, const QUrl& fallback, std::function<void()> nothingOpened = {});

// What a toast says when nothing could show a saved file: its name and the
// folder it is in, so the user can still find it.
std::string showInFilesFailedText(const std::string& path);

// The symbol of an accessory's kind; a radio mark for any other.
std::string_view accessorySymbol(core::PeripheralBattery::Kind kind);

}  // namespace ombrelith::ui
