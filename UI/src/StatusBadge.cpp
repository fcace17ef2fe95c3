/*
 * Draws a coloured dot for a metric status, with the status title beside it if asked. sizeHint and
 * paintEvent use the same constants, font and title, so a change to one layout needs the same
 * change in the other.
 */
#include "UI/StatusBadge.h"

#include <QFontMetricsF>
#include <QPainter>

#include "Texts.h"

namespace ombrelith::ui {

namespace {
constexpr double statusDotSize = 8;
constexpr double statusDotSpacing = 4;
}  // namespace

StatusBadge::StatusBadge(MetricStatus status, bool showsTitle, QWidget* parent)
    : QWidget(parent), status_(status), showsTitle_(showsTitle), scheme_(desktopColorScheme()) {
  // The status is given in words here too, so a badge that shows only the dot does not speak by
  // colour alone.
  setToolTip(statusTitle(status));
  setAccessibleName(statusTitle(status));
}

QString StatusBadge::statusTitle(MetricStatus status) {
  switch (status) {
    case MetricStatus::normal:
      return QString::fromStdString(uiText("Normal"));
    case MetricStatus::elevated:
      return QString::fromStdString(uiText("Elevated"));
    case MetricStatus::critical:
      return QString::fromStdString(uiText("Critical"));
  }
  // Reached only by a value outside the enum, which gets an empty title.
  return {};
}

// Only colours change, so a repaint is enough and the size hint stays valid.
void StatusBadge::setScheme(ColorScheme scheme, Contrast contrast) {
  scheme_ = scheme;
  contrast_ = contrast;
  update();
}

QSize StatusBadge::sizeHint() const {
  double width = statusDotSize;
  QFontMetricsF metrics(Tokens::Typography::subheadline());
  if (showsTitle_) width += statusDotSpacing + metrics.horizontalAdvance(statusTitle(status_));
  // Rounded up so that the text is not cut: a title 50.3 wide gives 8 + 4 + 50.3 = 62.3, hence 63.
  return QSize(static_cast<int>(std::ceil(width)),
               static_cast<int>(std::ceil(std::max(statusDotSize, metrics.height()))));
}

void StatusBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Centred vertically: in a badge 17 high the dot starts at 4.5.
  const QRectF dot(0, (height() - statusDotSize) / 2, statusDotSize, statusDotSize);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Tokens::Colors::status(status_, scheme_));
  painter.drawEllipse(dot);
  // The outline is a second pass without a brush, so the fill below it stays. Some combinations of
  // status, scheme and contrast may have none.
  if (auto outline = Tokens::Colors::statusOutline(status_, scheme_, contrast_)) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(*outline, 1));
    painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));  // the stroke lies inside the edge
  }
  if (showsTitle_) {
    painter.setFont(Tokens::Typography::subheadline());
    painter.setPen(Tokens::Colors::secondaryLabel(scheme_));
    painter.drawText(QRectF(statusDotSize + statusDotSpacing, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                     statusTitle(status_));
  }
}

}  // namespace ombrelith::ui
