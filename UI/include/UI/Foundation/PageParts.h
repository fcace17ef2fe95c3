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

class QScrollArea;
class QVBoxLayout;

namespace ombrelith::ui {

// Dresses `page` in the window's colours for the desktop's scheme, fills it
// with a frameless scroll area and answers the column inside it (24-point
// margins), where the page adds its cards.
QVBoxLayout* scrollingPageColumn(QWidget& page);

// Replaces a scrolled pane's content and keeps the reader where they were:
// a page rebuilt after a change (a threshold set elsewhere) does not jump
// back to its top.
void replaceKeepingPlace(QScrollArea& pane, QWidget* content);

// Turns a control on or off in place. Qt hands the focus of a control that
// is turned off to the next one in Tab order, and a scrolled page then
// scrolls to that one; the focus goes to the control's parent instead and
// comes back when the control is turned on again.
void setEnabledInPlace(QWidget& control, bool enabled);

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

// What a place that shows files is told when nothing could show one: the
// sentence to put in its toast or error line (showInFilesFailedText).
using FilesNotice = std::function<void(const std::string& text)>;

// Asks the desktop's file manager to show `path` selected in its folder (its
// ShowItems request on the session bus), without waiting on the interface
// thread; where no file manager answers, the desktop's opener opens
// `fallback` instead (by default the folder that holds the item); where that
// opens nothing either, `tell` gets the sentence that says so, on the
// interface thread. Every Show in Files goes through here, so none fails
// without a word.
void showInFiles(const std::string& path, FilesNotice tell, const QUrl& fallback = {});
// Opens a folder by its address in the file manager (ShowFolders), else
// `fallback` through the desktop's opener, else tells as above, naming the
// fallback folder.
void showFolderInFiles(const QString& folder, const QUrl& fallback, FilesNotice tell);

// What the user is told when nothing could show a file: its name and the
// folder it is in, so they can still find it.
std::string showInFilesFailedText(const std::string& path);

// The symbol of an accessory's kind; a radio mark for any other.
std::string_view accessorySymbol(core::PeripheralBattery::Kind kind);

}  // namespace ombrelith::ui
