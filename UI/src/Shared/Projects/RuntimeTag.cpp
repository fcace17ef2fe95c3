/*
 * Draws a runtime's title as a small pill: text, font and colour are set once on construction, and
 * each paint fills a capsule before QLabel draws the text over it.
 */
#include "UI/Shared/Projects/RuntimeTag.h"

#include <QPainter>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

RuntimeTag::RuntimeTag(core::DevRuntime runtime, QWidget* parent)
    : QLabel(QString::fromStdString(core::title(runtime)), parent), runtime_(runtime) {
  setTextFormat(Qt::PlainText);
  setFont(Tokens::Typography::subheadline());
  setContentsMargins(8, 2, 8, 2);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Tokens::Colors::label(desktopColorScheme()));
  setPalette(colours);
}

void RuntimeTag::paintEvent(QPaintEvent* event) {
  {
    // The block ends this painter before QLabel starts its own, as Qt allows one painter at a time
    // on a widget.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Tokens::Colors::quaternaryFill(desktopColorScheme()));
    painter.drawPath(Tokens::Shapes::capsule(QRectF(rect())));
  }
  QLabel::paintEvent(event);
}

}  // namespace ombrelith::ui
