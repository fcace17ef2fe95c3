#pragma once

// The Startup page: the startup items source and the switch that turns an
// item off and on.

#include <QObject>
#include <memory>
#include <utility>

namespace ombrelith::startup {
class StartupSource;
class StartupItemToggling;
}  // namespace ombrelith::startup

namespace ombrelith::ui {

class StartupModel final : public QObject {
 public:
  StartupModel(std::shared_ptr<startup::StartupSource> source, std::shared_ptr<startup::StartupItemToggling> toggle)
      : source_(std::move(source)), toggle_(std::move(toggle)) {}
  const std::shared_ptr<startup::StartupSource>& source() const { return source_; }
  const std::shared_ptr<startup::StartupItemToggling>& toggle() const { return toggle_; }
  void use(std::shared_ptr<startup::StartupSource> source, std::shared_ptr<startup::StartupItemToggling> toggle) {
    source_ = std::move(source);
    toggle_ = std::move(toggle);
  }

 private:
  std::shared_ptr<startup::StartupSource> source_;
  std::shared_ptr<startup::StartupItemToggling> toggle_;
};

}  // namespace ombrelith::ui
