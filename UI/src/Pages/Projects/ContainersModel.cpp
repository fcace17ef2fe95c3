#include "UI/Pages/Projects/ContainersModel.h"

#include <expected>
#include <utility>

#include "Docker/ContainerActions.h"
#include "Docker/ContainerSource.h"

namespace ombrelith::ui {

namespace {

// A restart terminator that owns its restarter, so a restart under way
// keeps it alive after the page switched to a new one.
class OwningRestartTerminator final : public docker::ContainerTerminator {
 public:
  explicit OwningRestartTerminator(std::shared_ptr<docker::ContainerRestarter> restarter)
      : restarter_(std::move(restarter)), restart_(*restarter_) {}
  std::expected<core::TerminationResult, docker::DockerError> terminate(
      const core::ConfirmedTermination& request) override {
    return restart_.terminate(request);
  }

 private:
  std::shared_ptr<docker::ContainerRestarter> restarter_;
  docker::ContainerRestartTerminator restart_;
};

}  // namespace

ContainersModel::ContainersModel(std::shared_ptr<docker::ContainerSource> source,
                                 std::shared_ptr<docker::ContainerRestarter> restarter)
    : source_(std::move(source)),
      restarter_(std::move(restarter)),
      restartFlow_(std::make_shared<OwningRestartTerminator>(restarter_)) {}

void ContainersModel::use(std::shared_ptr<docker::ContainerSource> source,
                          std::shared_ptr<docker::ContainerRestarter> restarter) {
  source_ = std::move(source);
  restarter_ = std::move(restarter);
  restartFlow_.replaceTerminator(std::make_shared<OwningRestartTerminator>(restarter_));
}

}  // namespace ombrelith::ui
