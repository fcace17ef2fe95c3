#include "Ombrelith/ShellModel.h"

#include "Readouts/ControlLink.h"

namespace ombrelith::shell {

StandaloneShellModel::StandaloneShellModel(std::filesystem::path controlsFile)
    : controlsFile_(std::move(controlsFile)) {}

StandaloneShellModel::~StandaloneShellModel() = default;

void StandaloneShellModel::start() {
  // No widget host on Linux: a reload has nobody to tell.
  controls_ = std::make_unique<readouts::ControlPublisher>(controlsFile_, [] {});
  // Nothing keeps the computer awake yet; writing the state also settles the
  // token in the file for the widget program.
  controls_->publish(false);
}

std::optional<std::string> StandaloneShellModel::controlToken() const {
  if (!controls_) return std::nullopt;
  return controls_->token();
}

void StandaloneShellModel::publishStayAwake(bool on) {
  if (controls_) controls_->publish(on);
}

}  // namespace ombrelith::shell
