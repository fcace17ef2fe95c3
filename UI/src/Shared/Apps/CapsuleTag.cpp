/*
 * Draws a short text on a filled capsule whose fixed size follows from the text; without a given
 * fill, a mix of the card and label colours is used.
 */
#include "UI/Shared/Apps/CapsuleTag.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

CapsuleTag::CapsuleTag(std::string text, std::optional<QColor> fill, QWidget* parent)
    : QWidget(parent), text_(QString::fromStdString(text)), fill_(std::move(fill)) {
  setFont(Tokens::Typography::subheadline());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Qt shows a tooltip that looks like HTML as rich text, so the text is escaped.
  setToolTip(text_.toHtmlEscaped());
}

QSize CapsuleTag::sizeHint() const {
  const QFontMetricsF metrics(font());
  // 16 and 4 are the insets paintEvent() takes off on both sides. toSize() rounds to nearest, so
  // 56.4 would become 56 and cut the text; the extra pixel makes it 57.
  return QSizeF(metrics.horizontalAdvance(text_) + 16, metrics.height() + 4).toSize() + QSize(1, 0);
}

void CapsuleTag::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto scheme = desktopColorScheme();
  const QRectF area = rect();
  QPainterPath capsule;
  capsule.addRoundedRect(area, area.height() / 2, area.height() / 2);
  painter.fillPath(capsule, fill_.value_or(Tokens::Colors::mix(Tokens::Colors::cardBackground(scheme),
                                                               Tokens::Colors::label(scheme), 0.12)));
  painter.setPen(Tokens::Colors::label(scheme));
  // Drawn as plain text: a tag may hold outside text.
  painter.drawText(area.adjusted(8, 2, -8, -2), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

}  // namespace ombrelith::ui
