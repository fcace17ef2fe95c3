#pragma once

// A container for the content of windows that are hidden rather than
// destroyed (the settings window, the tray popup): while it shows, it holds
// the content built by its builder and remembers the content's size; when it
// is hidden the content is deleted, so its widgets, their state and their
// subscriptions to models go, and an empty space of the last size stands in
// its place until it shows again and the content is built anew.

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace ombrelith::ui {

class ReleasedWhileHidden : public QWidget {
  Q_OBJECT

 public:
  using Builder = std::function<QWidget*(QWidget* parent)>;

  explicit ReleasedWhileHidden(Builder builder, QWidget* parent = nullptr);

  // The content while it is built; none while released.
  QWidget* content() const { return content_; }
  // The content's last measured size; none before it was first laid out.
  const std::optional<QSize>& rememberedSize() const { return size_; }

  QSize sizeHint() const override;

 signals:
  // The content was built anew (its own appearance steps run after this).
  void contentBuilt(QWidget* content);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Builder builder_;
  QVBoxLayout* layout_;
  QPointer<QWidget> content_;
  std::optional<QSize> size_;
};

}  // namespace ombrelith::ui
