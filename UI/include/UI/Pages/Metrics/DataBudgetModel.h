#pragma once

// The network tab's monthly data allowance. It reads its own keys of the
// user-defaults store it is created with.

#include <QObject>

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class DataBudgetModel final : public QObject {
 public:
  explicit DataBudgetModel(core::Preferences& defaults) : defaults_(defaults) {}
  core::Preferences& defaults() const { return defaults_; }

 private:
  core::Preferences& defaults_;
};

}  // namespace ombrelith::ui
