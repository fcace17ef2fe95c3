#pragma once

// A symbol in white on a tinted square with soft continuous corners, the
// badge at the head of alert, rule and checkup rows; and the heading of a
// section in such lists. The badge is decoration only: the text beside it
// carries the meaning, so screen readers skip it.

#include <QColor>
#include <QLabel>
#include <QWidget>
#include <string>

#include "Core/Rules/AlertRule.h"

namespace ombrelith::ui {

class SymbolBadge : public QWidget {
  Q_OBJECT

 public:
  SymbolBadge(std::string symbol, QColor tint, double size, QWidget* parent = nullptr);

  const std::string& symbol() const { return symbol_; }
  const QColor& tint() const { return tint_; }
  double size() const { return size_; }
  // The drawing's proportions: the symbol at half the size, corners of 0.24.
  double symbolSize() const { return size_ * 0.5; }
  double cornerRadius() const { return size_ * 0.24; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string symbol_;
  QColor tint_;
  double size_;
};

// A rule's badge: its symbol and tint in the current colour scheme and
// metric palette.
SymbolBadge* ruleBadge(core::AlertRule rule, double size, QWidget* parent = nullptr);

// A section's heading as written (never in capitals), in the section-title
// font.
class SectionHeading : public QLabel {
  Q_OBJECT

 public:
  explicit SectionHeading(const std::string& text, QWidget* parent = nullptr);
};

}  // namespace ombrelith::ui
