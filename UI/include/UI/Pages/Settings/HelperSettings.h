#pragma once

// The Helper pane: whether the privileged helper is in use, the switch that
// turns it on and off through the app's controls, and what it does. The
// pane shows the state the controls answer, never the user's wish, and reads
// it again each time it appears and each time the app becomes active. Every
// call to the controls runs off the interface thread: a change may wait for
// the user to answer polkit's prompt, and the pane says so meanwhile.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "UI/Foundation/AppControls.h"

class QCheckBox;
class QLabel;

namespace ombrelith::ui {

namespace HelperStatuses {
std::string text(HelperStatus status);
bool switchOn(HelperStatus status);
bool switchEnabled(HelperStatus status);
// Why the helper is not in use, in the user's words; empty when nothing
// stands in the way.
std::string problemText(const HelperState& state);
}  // namespace HelperStatuses

class HelperSettings : public QWidget {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;

  // `runner` runs the controls' calls off the interface thread; without one
  // they run in place (previews).
  HelperSettings(const AppControls& controls, Runner runner, QWidget* parent = nullptr);

  HelperStatus status() const { return state_.status; }
  const HelperState& state() const { return state_; }
  // A change was asked for and has not been answered yet.
  bool isWaiting() const { return waiting_; }
  QCheckBox* helperSwitch() const { return switch_; }
  QLabel* statusText() const { return text_; }
  QLabel* problemText() const { return problem_; }
  // Reads the status again from the controls.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void change(bool on);
  void showState(const HelperState& state);
  void showWaiting();
  // Runs `work` through the runner and hands its answer back to `done` on
  // the interface thread, unless a later call has been made meanwhile.
  void ask(std::function<HelperState()> work, std::function<void(const HelperState&)> done);

  const AppControls& controls_;
  Runner runner_;
  HelperState state_;
  bool waiting_ = false;
  std::uint64_t generation_ = 0;
  QCheckBox* switch_;
  QLabel* text_;
  QLabel* problem_;
};

}  // namespace ombrelith::ui
