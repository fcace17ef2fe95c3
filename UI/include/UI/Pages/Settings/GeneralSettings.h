#pragma once

// The General pane of the settings window: opening at login and the window at
// launch, the global shortcuts, appearance, temperature unit and update
// interval, the figure each metric shows, the two experimental features, the
// version with updates, and the command-line tool. Almost every control is a
// preference stored at once; the login item and the update check act through
// the app's controls. The update interval is only stored: the live model
// follows that preference itself.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/AppControls.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ombrelith::ui {

class LiveMetrics;
class ShortcutStore;

// The login toggle's steps, without a view.
class GeneralSettingsModel {
 public:
  explicit GeneralSettingsModel(const AppControls& controls) : controls_(controls) {}

  bool launchAtLogin() const { return launchAtLogin_; }
  bool needsApproval() const { return needsApproval_; }
  bool loginFailed() const { return loginFailed_; }

  // The toggle's setter: a refused change shows the failure and keeps the
  // toggle as it was; an accepted one shows what the system now reports.
  void setLaunchAtLogin(bool wanted);
  // On appearing and each time the app becomes active; the failure stays.
  void refreshLogin();

  // Whether the on-device assistant can answer: no such model here.
  static bool assistantAvailable() { return false; }

 private:
  const AppControls& controls_;
  bool launchAtLogin_ = false;
  bool needsApproval_ = false;
  bool loginFailed_ = false;
};

class GeneralSettings : public QWidget {
  Q_OBJECT

 public:
  // `toolPath`: the command-line program beside the app, none when this build
  // has none.
  GeneralSettings(const AppControls& controls, LiveMetrics& metrics, core::Preferences& preferences,
                  ShortcutStore& shortcuts, std::optional<std::string> toolPath, QWidget* parent = nullptr);
  ~GeneralSettings() override;

  GeneralSettingsModel& model() { return model_; }
  QCheckBox* loginToggle() const { return login_; }
  QLabel* loginFailure() const { return loginFailure_; }
  QWidget* approvalRow() const { return approval_; }
  QCheckBox* windowAtLaunchToggle() const { return windowAtLaunch_; }
  QComboBox* appearancePicker() const { return appearance_; }
  QComboBox* temperaturePicker() const { return temperature_; }
  QComboBox* intervalPicker() const { return interval_; }
  QComboBox* batteryPicker() const { return battery_; }
  const std::vector<QComboBox*>& figurePickers() const { return figures_; }
  QCheckBox* assistantToggle() const { return assistant_; }

  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showLogin();

  const AppControls& controls_;
  LiveMetrics& metrics_;
  core::Preferences& preferences_;
  GeneralSettingsModel model_;
  QCheckBox* login_ = nullptr;
  QLabel* loginFailure_ = nullptr;
  QWidget* approval_ = nullptr;
  QCheckBox* windowAtLaunch_ = nullptr;
  QComboBox* appearance_ = nullptr;
  QComboBox* temperature_ = nullptr;
  QComboBox* interval_ = nullptr;
  std::vector<QComboBox*> figures_;  // memory, network, disk, battery, temperature
  QComboBox* battery_ = nullptr;
  QLabel* batteryLabel_ = nullptr;
  QCheckBox* perAppVolume_ = nullptr;
  QCheckBox* assistant_ = nullptr;
  std::vector<core::Preferences::Subscription> subscriptions_;
};

}  // namespace ombrelith::ui
