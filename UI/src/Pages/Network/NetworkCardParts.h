#pragma once

// What the Network tab's cards share: the card plate with its padded column,
// labels in the three text styles, the small busy indicator, a line of
// items on one row, and the orange of things that call for attention.

#include <QBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>
#include <string>
#include <string_view>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui::NetworkCardParts {

enum class Ink { primary, secondary, tertiary };

// A widget that paints the card plate behind a vertical column padded by
// the card density, `spacing` points between its items.
class Card : public QWidget {
 public:
  explicit Card(double spacing, QWidget* parent = nullptr);
  QVBoxLayout& column() const { return *column_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
};

// One line of plain text meant to be cut at its end where the row is too
// narrow (the whole text is its tooltip): it asks for no more width than a
// few characters, so it never widens its row.
class TailElidedLine : public QLabel {
 public:
  TailElidedLine(const QFont& font, Ink ink);
  void setLine(const QString& text);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

QColor inkColor(Ink ink);
QColor orange();
// A label of plain text (outside text is never read as markup).
QLabel* label(const std::string& text, const QFont& font, Ink ink = Ink::primary, bool wraps = false);
void setInk(QLabel& label, Ink ink);
void setInkColor(QLabel& label, const QColor& color);
// A symbol drawn `size` points square in a colour.
QLabel* symbol(std::string_view name, const QColor& tint, double size = 16);
QProgressBar* busyIndicator();
QHBoxLayout* row(double spacing);

}  // namespace ombrelith::ui::NetworkCardParts
