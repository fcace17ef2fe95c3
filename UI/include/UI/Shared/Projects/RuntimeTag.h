#pragma once

// A dev server's runtime ("Node", "Python"…) on a small capsule.

#include <QLabel>

#include "Core/Developer/DevServer.h"

namespace ombrelith::ui {

class RuntimeTag final : public QLabel {
 public:
  explicit RuntimeTag(core::DevRuntime runtime, QWidget* parent = nullptr);
  core::DevRuntime runtime() const { return runtime_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  core::DevRuntime runtime_;
};

}  // namespace ombrelith::ui
