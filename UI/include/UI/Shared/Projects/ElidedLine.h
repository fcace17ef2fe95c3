#pragma once

// One line of plain text in a table cell: exactly a line high, as narrow as
// its cell makes it, the text cut with "…" (at the end or in the middle)
// where it does not fit and whole in its tooltip, as the table's own items
// show theirs.

#include <QColor>
#include <QWidget>
#include <string>

namespace ombrelith::ui {

class ElidedLine final : public QWidget {
 public:
  ElidedLine(const std::string& text, const QFont& font, bool secondary, Qt::TextElideMode mode,
             QWidget* parent = nullptr);
  const QString& text() const { return text_; }
  // A colour of its own (a warning), in place of the label or secondary one.
  void setColor(QColor color) { color_ = std::move(color); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  bool secondary_;
  Qt::TextElideMode mode_;
  QColor color_;
};

}  // namespace ombrelith::ui
