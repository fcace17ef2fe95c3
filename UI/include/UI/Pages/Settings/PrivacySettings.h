#pragma once

// The Privacy pane: what the app may read (Bluetooth batteries), the one
// thing it sends over the network on its own, and the two opt-in switches
// that make it, or a tool it starts, contact the network. This system has no
// permission over reading the user's files, so the pane shows none.

#include <QWidget>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Storage/StorageRecords.h"
#include "UI/Foundation/AppControls.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace ombrelith::ui {

// Full Disk Access as this system answers it: there is no such permission,
// so every private folder of the user is readable as far as files allow.
storage::FullDiskAccessStatus fullDiskAccessHere();

class PrivacySettings : public QWidget {
  Q_OBJECT

 public:
  // `runner` runs the Bluetooth request off the interface thread (it may
  // wait for an answer).
  PrivacySettings(const AppControls& controls, core::Preferences& preferences,
                  std::function<void(std::function<void()>)> runner, QWidget* parent = nullptr);
  ~PrivacySettings() override;

  AccessoryBatteryAccess bluetooth() const { return bluetooth_; }
  QWidget* bluetoothSection() const { return bluetoothSection_; }
  QPushButton* allowBluetooth() const { return allowBluetooth_; }
  QCheckBox* hostNames() const { return hostNames_; }
  // None where Homebrew, which the check asks, is not installed.
  QCheckBox* vulnerabilities() const { return vulnerabilities_; }

  // What the pane does as it comes on screen.
  void appear();
  void requestBluetooth();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showStates();
  void showSwitches();

  const AppControls& controls_;
  core::Preferences& preferences_;
  std::function<void(std::function<void()>)> runner_;
  AccessoryBatteryAccess bluetooth_ = AccessoryBatteryAccess::unavailable;
  QWidget* bluetoothSection_;
  QPushButton* allowBluetooth_;
  QLabel* bluetoothAllowed_;
  QCheckBox* hostNames_;
  QCheckBox* vulnerabilities_ = nullptr;  // none without Homebrew
  std::vector<core::Preferences::Subscription> subscriptions_;
};

}  // namespace ombrelith::ui
