#pragma once

// A coloured dot with an optional ring and an optional title beside it: the
// mark that status rows and badges share. The title is shown as given (it is
// not looked up in the string table), in the label colour when prominent and
// the secondary colour otherwise. The dot alone is hidden from screen readers.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

struct StatusDotLook {
  std::optional<QString> title;
  std::optional<QColor> color;    // none: a clear dot
  std::optional<QColor> outline;  // a 1-point ring inside the dot's edge
  bool isProminent = false;
};

class StatusDotLabel : public QWidget {
  Q_OBJECT

 public:
  static constexpr double dotSize = 8;
  static constexpr double spacing = 4;

  explicit StatusDotLabel(StatusDotLook look, QWidget* parent = nullptr);

  void setScheme(ColorScheme scheme);
  const StatusDotLook& look() const { return look_; }

  // The row's size in `font`: at least the 8-point dot.
  static QSizeF measure(const StatusDotLook& look, const QFont& font);
  // Draws the row left-aligned and vertically centred in `rect`.
  static void paint(QPainter& painter, const QRectF& rect, const StatusDotLook& look, const QFont& font,
                    ColorScheme scheme);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StatusDotLook look_;
  ColorScheme scheme_;
};

}  // namespace ombrelith::ui
