#pragma once

// The button in a shortcut row that captures a new shortcut from the
// keyboard. While it waits it takes every key press of the application
// (nothing else sees them) and tells the store it is recording, so the app's
// own global shortcuts step aside. Delete clears the shortcut, Escape cancels,
// a key without Control, Option or Command (other than F1 to F20) is refused
// with a hint, and anything else is stored.

#include <QPushButton>
#include <optional>

#include "UI/Shared/Shortcuts/ShortcutStore.h"

namespace ombrelith::ui {

class ShortcutRecorder : public QPushButton {
  Q_OBJECT

 public:
  static constexpr int minimumWidth = 96;

  ShortcutRecorder(ShortcutStore& store, ShortcutAction action, QWidget* parent = nullptr);
  ~ShortcutRecorder() override;

  bool isRecording() const { return recording_; }
  const std::optional<QString>& hint() const { return hint_; }

  void startRecording();
  void stopRecording();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void handleKey(int qtKey, int qtModifiers);
  void refresh();

  ShortcutStore& store_;
  ShortcutAction action_;
  bool recording_ = false;
  bool filtering_ = false;
  std::optional<QString> hint_;
};

}  // namespace ombrelith::ui
