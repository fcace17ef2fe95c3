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
  values_ = std::move(values);
  domain_ = domain;
  updateAccessibleText();
  update();
}

void SparklineView::setTint(QColor tint) {
  tint_ = tint;
  update();
}

void SparklineView::setUnit(std::optional<SparklineUnit> unit) {
  unit_ = unit;
  updateAccessibleText();
}

void SparklineView::setContrast(Contrast contrast) {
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
  painter.drawPath(SparklineBars::path(values_, domain_, plate.adjusted(4, 4, -4, -4)));
}

}  // namespace ombrelith::ui
