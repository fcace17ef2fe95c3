#pragma once

// What the keyboard lock panel shows: that the keyboard is locked for
// cleaning, the time until the lock ends by itself (redrawn every second),
// an Unlock button and the reminder that Control-Option-K ends it too.

#include <QWidget>
#include <functional>
#include <string>

#include "Core/Foundation/Date.h"
#include "UI/Foundation/Tokens.h"

class QLabel;
class QPushButton;
class QTimer;

namespace ombrelith::ui {

class KeyboardLockView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int viewWidth = static_cast<int>(Tokens::Layout::keyboardLockPanel.width());

  // `now` is the clock the countdown reads.
  KeyboardLockView(core::Date endsAt, std::function<void()> unlock, std::function<core::Date()> now,
                   QWidget* parent = nullptr);

  // "Unlocks by itself in 4:59": the time left rounded up to whole seconds,
  // never below 0:00.
  static std::string countdownText(core::Date endsAt, core::Date now);

  QString countdown() const;
  QPushButton* unlockButton() const { return unlock_; }
  // Redraws the countdown from the clock now (the timer does so each second).
  void tick();

 private:
  core::Date endsAt_;
  std::function<core::Date()> now_;
  QLabel* countdown_ = nullptr;
  QPushButton* unlock_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace ombrelith::ui
