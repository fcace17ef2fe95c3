#pragma once

// The Security page's outdated software: what is installed, when it was read
// and the upgrade waiting for confirmation. It reads its own keys of the
// user-defaults store it is created with.

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Developer/InstalledSoftwareSource.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class OutdatedSoftwareModel final : public QObject {
 public:
  explicit OutdatedSoftwareModel(core::Preferences& defaults) : defaults_(defaults) {}
  core::Preferences& defaults() const { return defaults_; }

  std::shared_ptr<core::InstalledSoftwareSource> source;
  std::vector<core::InstalledSoftware> items;
  std::optional<core::Date> readAt;
  std::optional<core::UpgradeConfirmation> confirming;

 private:
  core::Preferences& defaults_;
};

}  // namespace ombrelith::ui
