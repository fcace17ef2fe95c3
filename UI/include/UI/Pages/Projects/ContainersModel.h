#pragma once

// The containers the Projects page shows. Its restarts go through a
// confirm-then-act flow of their own over the current restarter.

#include <QObject>
#include <memory>

#include "UI/Foundation/ConfirmedAction.h"

namespace ombrelith::docker {
class ContainerSource;
class ContainerRestarter;
}  // namespace ombrelith::docker

namespace ombrelith::ui {

class ContainersModel final : public QObject {
 public:
  ContainersModel(std::shared_ptr<docker::ContainerSource> source,
                  std::shared_ptr<docker::ContainerRestarter> restarter);
  const std::shared_ptr<docker::ContainerSource>& source() const { return source_; }
  const std::shared_ptr<docker::ContainerRestarter>& restarter() const { return restarter_; }
  ConfirmedAction& restartFlow() { return restartFlow_; }
  // Switches both; a waiting restart request is dropped.
  void use(std::shared_ptr<docker::ContainerSource> source, std::shared_ptr<docker::ContainerRestarter> restarter);

 private:
  std::shared_ptr<docker::ContainerSource> source_;
  std::shared_ptr<docker::ContainerRestarter> restarter_;
  ConfirmedAction restartFlow_;
};

}  // namespace ombrelith::ui
