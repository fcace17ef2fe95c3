#pragma once

// The Helper pane: whether the privileged helper is in use, the switch that
// turns it on and off through the app's controls, and what it does. The
// pane shows the state the controls answer, never the user's wish, and reads
// it again each time it appears and each time the app becomes active.

#include <QWidget>
#include <string>

#include "UI/Shell/AppControls.h"

class QCheckBox;
class QLabel;

namespace ombrelith::ui {

namespace HelperStatuses {
std::string text(HelperStatus status);
bool switchOn(HelperStatus status);
bool switchEnabled(HelperStatus status);
}  // namespace HelperStatuses

class HelperSettings : public QWidget {
  Q_OBJECT

 public:
  explicit HelperSettings(const AppControls& controls, QWidget* parent = nullptr);

  HelperStatus status() const { return status_; }
  QCheckBox* helperSwitch() const { return switch_; }
  QLabel* statusText() const { return text_; }
  // Reads the status again from the controls.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showStatus(HelperStatus status);

  const AppControls& controls_;
  HelperStatus status_ = HelperStatus::off;
  QCheckBox* switch_;
  QLabel* text_;
};

}  // namespace ombrelith::ui
