#pragma once

// The next-computer sheet as the running app builds it: what it uses, taken
// from the hub.

class QDialog;
class QWidget;

namespace ombrelith::ui {

class AppServices;
class NextMacSheet;
struct NextMacServices;

NextMacServices nextMacServices(AppServices& hub);
QDialog* makeNextMacSheet(AppServices& hub, QWidget* parent);
// The sheet a widget is; none when it is another widget or none.
NextMacSheet* nextMacSheetOf(QWidget* widget);

}  // namespace ombrelith::ui
