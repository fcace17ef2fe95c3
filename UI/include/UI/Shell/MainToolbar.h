#pragma once

// The main window's toolbar, whose items follow the page shown: Quit and Get
// Info for the app list of the metric pages, the recording indicator while
// an activity recording runs, Diagnose always, the history range on the
// metric pages and History, and Share on Overview and the metric pages.

#include <QToolBar>
#include <functional>

#include "Core/Records/Metric.h"
#include "UI/Foundation/SidebarItem.h"

class QAction;
class QActionGroup;
class QLineEdit;
class QTimer;
class QToolButton;

namespace ombrelith::ui {

class AppServices;
class MainWindowState;

struct ToolbarLayout {
  bool selectionButtons = false;
  bool recordingIndicator = false;
  bool diagnose = true;
  bool rangePicker = false;
  bool share = false;
  bool search = false;
  friend bool operator==(const ToolbarLayout&, const ToolbarLayout&) = default;
};
ToolbarLayout toolbarLayout(SidebarItem page, bool isRecording);

class MainToolbar : public QToolBar {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void()> copyImage;
    std::function<void()> saveImage;
  };

  MainToolbar(AppServices& services, MainWindowState& state, Hooks hooks, QWidget* parent = nullptr);

  // Shows the items of the page shown and their enabled states.
  void refresh();
  // Draws the symbols and the range segments in the scheme's colours.
  void setScheme(ColorScheme scheme);

  QAction* quitAction() const { return quit_; }
  QAction* infoAction() const { return info_; }
  QAction* diagnoseAction() const { return diagnose_; }
  QAction* recordingAction() const { return recording_; }
  QAction* rangeAction() const { return rangeHolder_; }
  QAction* shareAction() const { return shareHolder_; }
  QAction* searchAction() const { return searchHolder_; }
  QLineEdit* searchField() const { return search_; }
  QToolButton* shareButton() const { return share_; }
  // The range segment of a range, for tests.
  QAction* rangeSegment(core::HistoryRange range) const;
  // Whether the buttons show their symbols alone, their titles in their
  // tooltips: while the items with their titles would not fit the width.
  bool showsSymbolsOnly() const { return symbolsOnly_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  AppServices& services_;
  MainWindowState& state_;
  QToolBar* rangeBar_ = nullptr;
  Hooks hooks_;
  QAction* quit_ = nullptr;
  QAction* info_ = nullptr;
  QAction* selectionSpacer_ = nullptr;
  QAction* recording_ = nullptr;
  QAction* recordingSpacer_ = nullptr;
  QTimer* recordingTick_ = nullptr;
  QAction* diagnose_ = nullptr;
  QAction* rangeHolder_ = nullptr;
  QAction* rangeSpacer_ = nullptr;
  QActionGroup* ranges_ = nullptr;
  QAction* shareHolder_ = nullptr;
  QToolButton* share_ = nullptr;
  QAction* searchHolder_ = nullptr;
  QLineEdit* search_ = nullptr;
  bool symbolsOnly_ = false;

  int widthWithTitles() const;
  void fitToWidth();
};

}  // namespace ombrelith::ui
