/*
 * Shows quick search in a floating panel that is made at the first opening and reused, while its
 * view is new at each opening and taken out on closing. Losing the focus closes the panel too,
 * unless a confirmation is waiting.
 */
#include "Ombrelith/QuickSearchPanel.h"

#include "UI/Foundation/Tokens.h"

namespace ombrelith::shell {

QuickSearchPanel::QuickSearchPanel(ui::QuickSearchView::Sources sources, ui::QuickSearchView::Choose choose,
                                   ui::ConfirmedAction* confirmations, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), choose_(std::move(choose)), confirmations_(confirmations) {}

// The panel is created without a parent, so it is deleted here; deleting null is fine if it was
// never opened.
QuickSearchPanel::~QuickSearchPanel() { delete panel_.data(); }

void QuickSearchPanel::show() {
  if (!panel_) {
    panel_ = new ui::FloatingPanel(ui::Tokens::Radius::xl);
    connect(panel_, &ui::FloatingPanel::deactivated, this, [this] { panelDeactivated(); });
  }
  panel_->setContent(new ui::QuickSearchView(sources_, choose_, [self = QPointer(this)] {
    if (self) self->close();
  }));
  panel_->placeHanging(fromTop);
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
  panel_->content()->setFocus();
}

void QuickSearchPanel::close() {
  // Cancels only a confirmation shown by the panel; one with another presenter stays pending.
  if (confirmations_ && confirmations_->pending() &&
      confirmations_->pending()->presenter == ui::ConfirmedAction::Presenter::panel)
    confirmations_->cancel();
  if (!panel_) return;
  panel_->hide();
  panel_->setContent(nullptr);
}

void QuickSearchPanel::toggle() {
  if (isOpen()) {
    close();
  } else {
    show();
  }
}

bool QuickSearchPanel::isOpen() const { return panel_ && panel_->isVisible(); }

ui::QuickSearchView* QuickSearchPanel::view() const {
  return panel_ ? qobject_cast<ui::QuickSearchView*>(panel_->content()) : nullptr;
}

void QuickSearchPanel::panelDeactivated() {
  // A pending confirmation of either kind keeps the panel open, since closing could cancel the
  // question being asked.
  if (confirmations_ && confirmations_->pending()) return;
  if (isOpen()) close();
}

}  // namespace ombrelith::shell
