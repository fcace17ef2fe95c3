/*
 * Paints one line of text, elided to the width the widget has at that moment, with a tooltip made
 * from the whole text.
 */
#include "UI/Shared/Projects/ElidedLine.h"

#include <QPainter>

#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

ElidedLine::ElidedLine(const std::string& text, const QFont& font, bool secondary, Qt::TextElideMode mode,
                       QWidget* parent)
    : QWidget(parent), text_(QString::fromStdString(text)), secondary_(secondary), mode_(mode) {
  setFont(font);
  setToolTip(plainToolTip(text));
  // Ignored lets a layout make the line narrower than its text, which is when eliding takes
  // effect. The height comes from the font set above, so setFont has to run first.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setFixedHeight(fontMetrics().height());
}

QSize ElidedLine::sizeHint() const { return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()}; }

QSize ElidedLine::minimumSizeHint() const { return {24, fontMetrics().height()}; }

void ElidedLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto scheme = desktopColorScheme();
  // A valid color_ wins over secondary_, which chooses between the two label colours.
  painter.setPen(color_.isValid() ? color_
                 : secondary_     ? Tokens::Colors::secondaryLabel(scheme)
                                  : Tokens::Colors::label(scheme));
  painter.setFont(font());
  // Drawn as plain text: names and commands are outside text.
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text_, mode_, width()));
}

}  // namespace ombrelith::ui
