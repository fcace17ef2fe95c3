#pragma once

// A formatted figure whose characters roll one by one, up when the value
// rises and down when it falls, while the row keeps its width: every digit
// sits in a cell as wide as the widest digit, so a change of digit never
// moves its neighbours.

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QFont>
#include <QRegion>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace ombrelith::ui {

// Remembers the last text and value a figure showed, to tell which way the
// next change goes. The first text counts as rising; a new value with the
// same text changes nothing.
class RollDirection {
 public:
  bool isRising(const std::string& text, double value);

 private:
  std::optional<std::string> text_;
  std::optional<double> value_;
  bool rising_ = true;
};

class FigureText : public QWidget {
  Q_OBJECT

 public:
  explicit FigureText(QWidget* parent = nullptr);

  void setFigure(const std::string& text, double value);
  void setFigureFont(const QFont& font);
  // Off: changed glyphs are swapped in place (an inactive window). They are
  // too whenever the desktop asks for less motion.
  void setAnimates(bool animates) { animates_ = animates; }
  bool isRolling() const { return frames_.isActive(); }
  void setColor(QColor color);

  // The cells of the text, laid out left to right: one per character, digits
  // all as wide as the widest digit.
  const std::vector<QRectF>& cells() const { return cells_; }

  QSize sizeHint() const override;
  // A line of the figure's height: a layout short of room never squeezes
  // the figure away (a card shrinks its font to fit the width instead).
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the cells out and shapes every glyph again: only when the text or
  // the font changed, since shaping is most of what painting a figure costs.
  // Asks the layout again only when the figure's size changed: a layout pass
  // measures every label of the page.
  void relayout();
  // The cells whose glyph changed: the only ones a roll repaints.
  QRegion rollingCells() const;
  void advanceRoll();

  QFont font_;
  QColor color_;
  std::vector<QString> glyphs_;
  std::vector<QString> previous_;
  std::vector<QRectF> cells_;
  std::vector<QStaticText> shaped_;
  std::vector<QStaticText> shapedPrevious_;
  RollDirection direction_;
  bool rising_ = true;
  bool animates_ = true;
  double progress_ = 1;
  // A roll is drawn at about 30 frames a second, timed by the clock: a few
  // cells moving for 150 ms look the same, and each frame is a repaint and
  // a round trip to the display server.
  static constexpr int frameMilliseconds = 33;
  QTimer frames_;
  QElapsedTimer rollClock_;
  QEasingCurve easing_{QEasingCurve::OutCubic};
  QRegion rolling_;
};

}  // namespace ombrelith::ui
