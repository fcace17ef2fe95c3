#pragma once

// The transient message capsule a page shows at its bottom edge while its
// model holds a toast. The view only draws and announces: when a toast is
// set and how long it stays is the owning model's business. It places
// itself centred above its parent's bottom edge and follows the parent's
// size; it comes and goes with a fade and a short rise (the fade alone with
// reduced motion, as the app's accessibility settings hold it).

#include <QWidget>
#include <optional>
#include <string>

class QLabel;
class QVariantAnimation;

namespace ombrelith::ui {

class ToastView final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int horizontalPadding = 16, verticalPadding = 12, bottomMargin = 24;

  explicit ToastView(QWidget* parent);

  // Shows the text (announcing it when it is new) or, with none, hides.
  void setText(const std::optional<std::string>& text);
  std::optional<std::string> text() const;
  // How many times a text was announced to assistive technology.
  int announcements() const { return announcements_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place(int rise = 0);
  void animate(bool showing);

  QLabel* label_;
  // The fade runs with an opacity effect that is there only while it runs,
  // so a toast at rest draws (and renders offscreen) as any widget does.
  QVariantAnimation* fade_;
  double opacity_ = 1;
  std::optional<std::string> text_;
  int announcements_ = 0;
};

}  // namespace ombrelith::ui
