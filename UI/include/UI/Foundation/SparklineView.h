#pragma once

// Recent values of a metric as a strip of thin bars on a tinted plate, with
// a spoken summary of the latest value and its trend for screen readers.

#include <QColor>
#include <QPainterPath>
#include <QWidget>
#include <optional>
#include <vector>

#include "UI/Foundation/SparklineBars.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class SparklineView : public QWidget {
  Q_OBJECT

 public:
  explicit SparklineView(QWidget* parent = nullptr);

  void setValues(std::vector<double> values, std::optional<ValueDomain> domain = std::nullopt);
  void setTint(QColor tint);
  void setUnit(std::optional<SparklineUnit> unit);
  void setContrast(Contrast contrast);

  QSize sizeHint() const override { return {120, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateAccessibleText();

  std::vector<double> values_;
  std::optional<ValueDomain> domain_;
  QColor tint_;
  std::optional<SparklineUnit> unit_;
  Contrast contrast_ = Contrast::standard;
  // The bars' outlines as last painted, and the size they were built for.
  std::vector<QPainterPath> bars_;
  QSize barsSize_;
  bool barsStale_ = true;
};

}  // namespace ombrelith::ui
