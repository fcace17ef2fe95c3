#pragma once

// The containers the Projects page shows: whether a container engine is
// there and answering, its containers read every 5 seconds while a view
// shows them, and the confirmations and toasts of stopping (through the
// hub's shared flow) and restarting (through a flow of its own over the
// current restarter) a container. ContainerText holds the section's wording.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Docker/Container.h"
#include "Docker/DockerEngine.h"
#include "UI/Foundation/ConfirmedAction.h"

namespace ombrelith::docker {
class ContainerSource;
class ContainerRestarter;
}  // namespace ombrelith::docker

namespace ombrelith::ui {

// What the last answer of the current source said about the engine.
struct ContainerAvailability {
  enum class Kind { unknown, noEngine, notRunning, available };
  Kind kind = Kind::unknown;
  std::optional<docker::DockerEngine> engine;  // with notRunning and available

  static ContainerAvailability unknown() { return {}; }
  static ContainerAvailability noEngine() { return {Kind::noEngine, std::nullopt}; }
  static ContainerAvailability notRunning(docker::DockerEngine engine) { return {Kind::notRunning, engine}; }
  static ContainerAvailability available(docker::DockerEngine engine) { return {Kind::available, engine}; }
  friend bool operator==(const ContainerAvailability&, const ContainerAvailability&) = default;
};

namespace ContainerText {
// "OrbStack · 3 running · 2 stopped", "Docker · nothing running".
std::string header(docker::DockerEngine::Kind kind, std::int64_t running, std::int64_t stopped);
// The notice that takes the section's place: none while available or unknown.
std::optional<std::string> unavailable(const ContainerAvailability& availability);
// "Running", "Exited"…
std::string state(docker::Container::State state);
// ":5432 :8080", or the en dash for none.
std::string ports(const std::vector<std::uint16_t>& ports);
// The confirmations' messages.
std::string stopMessage(const docker::Container& container);
std::string restartMessage(const docker::Container& container);
}  // namespace ContainerText

class ContainersModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  using Timer = std::function<void(core::Duration delay, std::function<void()> fire)>;
  static constexpr std::chrono::seconds pollInterval{5};
  static constexpr std::chrono::seconds toastDuration{5};
  static constexpr int stopGraceSeconds = 10;

  ContainersModel(std::shared_ptr<docker::ContainerSource> source,
                  std::shared_ptr<docker::ContainerRestarter> restarter);
  const std::shared_ptr<docker::ContainerSource>& source() const { return source_; }
  const std::shared_ptr<docker::ContainerRestarter>& restarter() const { return restarter_; }
  ConfirmedAction& restartFlow() { return restartFlow_; }
  // Switches both; a waiting restart request is dropped, the list emptied
  // and the engine unknown again; read at once while a view shows it.
  void use(std::shared_ptr<docker::ContainerSource> source, std::shared_ptr<docker::ContainerRestarter> restarter);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setTimer(Timer timer) { timer_ = std::move(timer); }

  const ContainerAvailability& availability() const { return availability_; }
  const std::vector<docker::Container>& containers() const { return containers_; }
  bool showsStopped() const { return showsStopped_; }
  void setShowsStopped(bool shows);
  const std::optional<std::string>& toast() const { return toast_; }

  std::int64_t runningCount() const;
  std::int64_t stoppedCount() const;
  // The shown containers (all, or only the up ones) by compose project.
  std::vector<docker::grouping::Group> groups() const;
  // The table's height for these groups: 40 a group, 43 a container, 42
  // besides, at most 480.
  static int tableHeight(const std::vector<docker::grouping::Group>& groups);

  // One poll; `done` runs on the interface thread once it is applied.
  void refresh(std::function<void()> done = {});
  void viewAppeared();
  void viewDisappeared();
  std::int64_t visibleViews() const { return visibleViews_; }
  bool isPolling() const { return loopActive_; }

  // Posts the stop confirmation of an up container to `flow`; false (nothing
  // posted) for a stopped one or while the flow runs another.
  bool confirmStop(const docker::Container& container, ConfirmedAction& flow);
  // Posts the restart confirmation to the model's own flow; false while it
  // runs another.
  bool confirmRestart(const docker::Container& container);
  // Shows the text for 5 seconds, replacing any toast shown.
  void showToast(std::string text);

 signals:
  void changed();
  void toastChanged();

 private:
  void setAvailability(ContainerAvailability availability);
  void setContainers(std::vector<docker::Container> containers);
  void startLoop();
  void loopPass(std::uint64_t loop);
  ConfirmedAction::Request request(const docker::Container& container) const;
  std::function<void(const TerminationOutcome&)> completion(std::string name, bool restart);

  std::shared_ptr<docker::ContainerSource> source_;
  std::shared_ptr<docker::ContainerRestarter> restarter_;
  ConfirmedAction restartFlow_;
  Runner runner_;
  Timer timer_;
  ContainerAvailability availability_;
  std::vector<docker::Container> containers_;
  bool showsStopped_ = false;
  std::optional<std::string> toast_;
  std::int64_t visibleViews_ = 0;
  std::uint64_t loopNumber_ = 0;
  bool loopActive_ = false;
  std::uint64_t toastNumber_ = 0;
};

}  // namespace ombrelith::ui
