#pragma once

// The first-run sheet: a welcome, what the app does in a few rows, the offer
// to open at login, Bluetooth access for accessory batteries, and "Get
// Started", which adds the login item (when the user left the box ticked),
// asks for permission to notify and then finishes. The window shows it each
// time it comes on screen until onboarding was finished.

#include <QDialog>
#include <functional>

#include "Storage/StorageRecords.h"
#include "UI/Foundation/AppControls.h"
#include "UI/Pages/Settings/SettingsServices.h"

class QCheckBox;
class QPushButton;

namespace ombrelith::ui {

class OnboardingView : public QDialog {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 480;
  static constexpr int tallestHeight = 680;

  // `done` finishes onboarding (the presenter stores it and closes the
  // sheet). The permission request and the Bluetooth request run through
  // the app's runner and answer here.
  OnboardingView(SettingsServices services, std::function<void()> done, QWidget* parent = nullptr);

  // Reads the Bluetooth, Full Disk Access and login states (on showing).
  void appear();
  void getStarted();
  void requestBluetooth();

  AccessoryBatteryAccess bluetooth() const { return bluetooth_; }
  bool opensAtLogin() const { return opensAtLogin_; }
  void setOpensAtLogin(bool on);
  bool alreadyOpensAtLogin() const { return alreadyOpensAtLogin_; }
  QCheckBox* loginBox() const { return login_; }
  QPushButton* bluetoothButton() const { return bluetoothButton_; }
  QPushButton* getStartedButton() const { return start_; }
  QWidget* airPodsRow() const { return airPods_; }
  QWidget* spaceRow() const { return space_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showStates();

  SettingsServices services_;
  std::function<void()> done_;
  AccessoryBatteryAccess bluetooth_ = AccessoryBatteryAccess::unavailable;
  storage::FullDiskAccessStatus fullDiskAccess_ = storage::FullDiskAccessStatus::granted;
  bool opensAtLogin_ = true;
  bool alreadyOpensAtLogin_ = true;
  bool started_ = false;
  QCheckBox* login_;
  QPushButton* bluetoothButton_;
  QPushButton* start_;
  QWidget* airPods_;
  QWidget* space_;
};

}  // namespace ombrelith::ui
