#pragma once

// A label that sets a symbol and its title side by side, 8 points apart,
// centred on one line (buttons and empty states use it).

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class CenteredIconLabel : public QWidget {
  Q_OBJECT

 public:
  static constexpr double spacing = 8;

  CenteredIconLabel(std::string symbol, QString title, QWidget* parent = nullptr);

  void setTint(std::optional<QColor> tint);
  void setScheme(ColorScheme scheme);

  // The symbol's and the title's rectangles, centred in `area`.
  std::pair<QRectF, QRectF> arrange(const QRectF& area) const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double iconSide() const;

  std::string symbol_;
  QString title_;
  std::optional<QColor> tint_;
  ColorScheme scheme_;
};

}  // namespace ombrelith::ui
