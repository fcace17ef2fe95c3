#pragma once

// Quick Search over any app: a floating panel that holds a fresh
// quick-search view each time it is shown, takes the keyboard, and goes
// away when it loses focus (unless a quit confirmation it asked for is
// still waiting).

#include <QObject>
#include <QPointer>
#include <functional>

#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/FloatingPanel.h"
#include "UI/Shell/QuickSearchView.h"

namespace ombrelith::shell {

class QuickSearchPanel : public QObject {
 public:
  static constexpr double fromTop = 0.2;

  // `confirmations` is the hub's confirm-then-terminate flow, when there is
  // one.
  QuickSearchPanel(ui::QuickSearchView::Sources sources, ui::QuickSearchView::Choose choose,
                   ui::ConfirmedAction* confirmations = nullptr, QObject* parent = nullptr);
  ~QuickSearchPanel() override;

  void show();
  void close();
  // The hot key's toggle.
  void toggle();
  bool isOpen() const;
  ui::FloatingPanel* panel() const { return panel_; }
  ui::QuickSearchView* view() const;

  // Losing focus: closes unless a confirmation is pending.
  void panelDeactivated();

 private:
  ui::QuickSearchView::Sources sources_;
  ui::QuickSearchView::Choose choose_;
  QPointer<ui::ConfirmedAction> confirmations_;
  QPointer<ui::FloatingPanel> panel_;
};

}  // namespace ombrelith::shell
