#pragma once

// A short text as a small tag on a capsule: the loopback tag of the
// connections sheet, and the tags of other pages' rows.

#include <QWidget>
#include <optional>
#include <string>

namespace ombrelith::ui {

class CapsuleTag : public QWidget {
  Q_OBJECT

 public:
  // Without a fill, the tertiary level of the fill style.
  explicit CapsuleTag(std::string text, std::optional<QColor> fill = std::nullopt, QWidget* parent = nullptr);

  QString text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  std::optional<QColor> fill_;
};

}  // namespace ombrelith::ui
