#pragma once

// A symbol in a fixed 16-point square at the head of a row, in its tint or,
// without one, in the label colour. Decoration only: hidden from screen
// readers.

#include <QColor>
#include <QWidget>
#include <optional>
#include <string>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class RowSymbol : public QWidget {
  Q_OBJECT

 public:
  static constexpr double side = 16;

  RowSymbol(std::string name, std::optional<QColor> tint, QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  QSize sizeHint() const override { return {static_cast<int>(side), static_cast<int>(side)}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string name_;
  std::optional<QColor> tint_;
  ColorScheme scheme_;
};

}  // namespace ombrelith::ui
