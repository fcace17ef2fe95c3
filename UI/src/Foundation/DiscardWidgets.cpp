/*
 * Takes widgets off the screen at once and leaves their deletion to the event loop, singly or for
 * a layout with its nested layouts.
 */
#include "UI/Foundation/DiscardWidgets.h"

#include <QLayout>
#include <QWidget>

namespace ombrelith::ui {

void discardWidget(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->deleteLater();
}

void discardLayoutItems(QLayout& layout) {
  while (auto* item = layout.takeAt(0)) {
    discardWidget(item->widget());
    if (auto* inner = item->layout()) discardLayoutItems(*inner);
    // Deleting an item leaves its widget alone, so the widget had to be discarded first.
    delete item;
  }
}

}  // namespace ombrelith::ui
