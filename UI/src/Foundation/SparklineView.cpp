#include "UI/Foundation/SparklineView.h"

#include <QAccessible>
#include <QPainter>

#include "Foundation/Texts.h"

namespace ombrelith::ui {

SparklineView::SparklineView(QWidget* parent)
    : QWidget(parent), tint_(Tokens::Colors::metric(MetricTab::cpu, desktopColorScheme())) {
  setAccessibleName(QString::fromStdString(uiText("Recent activity")));
}

void SparklineView::setValues(std::vector<double> values, std::optional<ValueDomain> domain) {
  // A card is handed its strip on every snapshot; an unchanged strip is
  // neither rebuilt nor painted again.
  if (values == values_ && domain == domain_) return;
  values_ = std::move(values);
  domain_ = domain;
  barsStale_ = true;
  updateAccessibleText();
  update();
}

void SparklineView::setTint(QColor tint) {
  if (tint == tint_) return;
  tint_ = tint;
  update();
}

void SparklineView::setUnit(std::optional<SparklineUnit> unit) {
  unit_ = unit;
  updateAccessibleText();
}

void SparklineView::setContrast(Contrast contrast) {
  if (contrast == contrast_) return;
  contrast_ = contrast;
  update();
}

void SparklineView::updateAccessibleText() {
  // The summary is only worth building while a screen reader listens.
  const bool listening = QAccessible::isActive();
  setAccessibleDescription(listening ? QString::fromStdString(sparklineSummary(values_, domain_, unit_)) : QString());
}

void SparklineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF plate = rect();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Tokens::Surfaces::tint(tint_, contrast_));
  painter.drawRoundedRect(plate, Tokens::Radius::row, Tokens::Radius::row);
  painter.setBrush(tint_);
  // The bars are built again only for new values or a new size.
  if (barsStale_ || barsSize_ != size()) {
    bars_ = SparklineBars::paths(values_, domain_, plate.adjusted(4, 4, -4, -4));
    barsSize_ = size();
    barsStale_ = false;
  }
  for (const auto& bar : bars_) painter.drawPath(bar);
}

}  // namespace ombrelith::ui
