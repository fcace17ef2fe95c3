#pragma once

// "Unlocks": when the computer was unlocked and how, and the failed attempts,
// as far as the journal shows them. Showing the card asks its model to read;
// the model's five-minute rule decides whether it does.

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Privacy/Unlocks.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

class UnlocksModel;

namespace UnlocksTexts {
inline constexpr std::size_t shownLimit = 8;
std::string methodLabel(core::UnlockMethod method);
std::string failureLabel(core::FailedUnlock::Kind kind);
// "12 unlocks: Fingerprint 9, Password 3".
std::string summary(const core::UnlockLogReading& reading);
// The unlocks listed: all with `showsAll` or at most 8, else the first 8.
std::vector<core::UnlockEvent> shownUnlocks(const core::UnlockLogReading& reading, bool showsAll);
std::vector<core::FailedUnlock> shownFailures(const core::UnlockLogReading& reading);
}  // namespace UnlocksTexts

class UnlocksCard : public QWidget {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;

  UnlocksCard(UnlocksModel& model, Runner runner, QWidget* parent = nullptr);

  bool showsAll() const { return showsAll_; }
  void setShowsAll(bool showsAll);
  // Every text the card shows now, top to bottom.
  std::vector<std::string> texts() const;
  QPushButton* showAllButton() const { return button_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();

  UnlocksModel& model_;
  Runner runner_;
  bool showsAll_ = false;
  QLabel* since_;
  QVBoxLayout* body_;
  QPushButton* button_ = nullptr;
};

}  // namespace ombrelith::ui
