/*
 * Keeps the container list and the engine's availability, and runs the confirmed stop and restart
 * of a container. While a view is visible, a polling loop reads the source through the runner,
 * applies the answer on the application's thread and then schedules the next pass. The loop and
 * the toast each carry a running number, so a late timer can tell that it has been superseded. The
 * ContainerText functions supply the wording.
 */
#include "UI/Pages/Projects/ContainersModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <expected>
#include <utility>

#include "Docker/ContainerActions.h"
#include "Docker/ContainerSource.h"
#include "Foundation/Texts.h"
#include "UI/Shared/Projects/ProjectText.h"
#include "UI/Shared/Projects/ProjectsModel.h"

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
  // Declared before restart_, which is built from it: members are destroyed in reverse order, so
  // the restarter outlasts restart_.
  std::shared_ptr<docker::ContainerRestarter> restarter_;
  docker::ContainerRestartTerminator restart_;
};

void containersPoolRunner(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

// The image, and " · port 5432" when the container publishes ports.
std::string containerDetailLine(const docker::Container& container) {
  std::string line = container.image;
  if (!container.ports.empty()) line += " \u00b7 " + ProjectText::portPhrase(container.ports);
  return line;
}

}  // namespace

// ---- Texts ---------------------------------------------------------------------------

namespace ContainerText {

// The running part is present even at 0, as "nothing running", while the stopped part needs at
// least 1. With 2 running and 0 stopped, the engine's name is followed by "2 running" alone.
std::string header(docker::DockerEngine::Kind kind, std::int64_t running, std::int64_t stopped) {
  std::string text(docker::displayName(kind));
  // Containers header segment: running containers / no container is running.
  text += " \u00b7 " + (running != 0 ? uiText("%lld running", running) : uiText("nothing running"));
  // Containers header segment: stopped containers.
  if (stopped > 0) text += " \u00b7 " + uiText("%lld stopped", stopped);
  return text;
}

// Gives a sentence just for the two failure kinds; unknown yields nullopt like available, so no
// problem is claimed before the first answer.
std::optional<std::string> unavailable(const ContainerAvailability& availability) {
  switch (availability.kind) {
    case ContainerAvailability::Kind::notRunning:
      // A container engine's name, like Colima.
      return uiText("%@ isn't running.",
                    std::string(docker::displayName(availability.engine ? availability.engine->kind
                                                                        : docker::DockerEngine::Kind::other)));
    case ContainerAvailability::Kind::noEngine:
      return uiText("No Docker engine found. Containers show up here while Docker Desktop, Podman, or Colima runs.");
    case ContainerAvailability::Kind::available:
    case ContainerAvailability::Kind::unknown:
      break;
  }
  return std::nullopt;
}

std::string state(docker::Container::State state) {
  using S = docker::Container::State;
  // Docker container state.
  switch (state) {
    case S::created:
      return uiText("Created");
    case S::running:
      return uiText("Running");
    case S::paused:
      return uiText("Paused");
    case S::restarting:
      return uiText("Restarting");
    case S::removing:
      return uiText("Removing");
    case S::exited:
      return uiText("Exited");
    case S::dead:
      return uiText("Dead");
  }
  return uiText("Exited");
}

// Ports 80 and 443 give ":80 :443"; an empty list gives a dash.
std::string ports(const std::vector<std::uint16_t>& ports) {
  if (ports.empty()) return "\u2013";
  std::string text;
  for (auto port : ports) text += (text.empty() ? ":" : " :") + std::to_string(port);
  return text;
}

std::string stopMessage(const docker::Container& container) {
  return containerDetailLine(container) + "\n\n" +
         uiText("Docker sends the container its stop signal and kills it if it's still running after %lld seconds.",
                static_cast<std::int64_t>(ContainersModel::stopGraceSeconds));
}

std::string restartMessage(const docker::Container& container) {
  std::string message = containerDetailLine(container) + "\n\n";
  if (container.ports.empty()) return message + uiText("The container stops, then starts again.");
  // Restart confirmation; the argument is a port phrase such as "port 5432".
  return message + uiText("The container stops, then starts again. Connections to %@ drop while it restarts.",
                          ProjectText::portPhrase(container.ports));
}

}  // namespace ContainerText

// ---- The model -----------------------------------------------------------------------

ContainersModel::ContainersModel(std::shared_ptr<docker::ContainerSource> source,
                                 std::shared_ptr<docker::ContainerRestarter> restarter)
    : source_(std::move(source)),
      restarter_(std::move(restarter)),
      restartFlow_(std::make_shared<OwningRestartTerminator>(restarter_)),
      runner_(containersPoolRunner),
      timer_(ProjectsModel::continuousTimer) {}

void ContainersModel::use(std::shared_ptr<docker::ContainerSource> source,
                          std::shared_ptr<docker::ContainerRestarter> restarter) {
  source_ = std::move(source);
  restarter_ = std::move(restarter);
  restartFlow_.replaceTerminator(std::make_shared<OwningRestartTerminator>(restarter_));
  // The old list and availability say nothing about the new source, so both are reset before it is
  // read.
  setContainers({});
  setAvailability(ContainerAvailability::unknown());
  // Starting again takes a new loop number, which ends the earlier loop's passes, and reads the
  // new source at once. With no visible view, the next viewAppeared() starts the loop.
  if (visibleViews_ > 0) startLoop();
}

void ContainersModel::setAvailability(ContainerAvailability availability) {
  if (availability == availability_) return;
  availability_ = std::move(availability);
  emit changed();
}

// Emits changed() only on a difference, so a poll that finds the same containers does not disturb
// the views.
void ContainersModel::setContainers(std::vector<docker::Container> containers) {
  if (containers == containers_) return;
  containers_ = std::move(containers);
  emit changed();
}

void ContainersModel::setShowsStopped(bool shows) {
  if (shows == showsStopped_) return;
  showsStopped_ = shows;
  emit changed();
}

// Uses the same docker::isActive test as groups() and confirmStop(), so the count, the filtered
// list and the stop check agree.
std::int64_t ContainersModel::runningCount() const {
  return std::ranges::count_if(containers_, [](const docker::Container& c) { return docker::isActive(c.state); });
}

std::int64_t ContainersModel::stoppedCount() const {
  return static_cast<std::int64_t>(containers_.size()) - runningCount();
}

std::vector<docker::grouping::Group> ContainersModel::groups() const {
  std::vector<docker::Container> shown;
  for (const auto& container : containers_)
    if (showsStopped_ || docker::isActive(container.state)) shown.push_back(container);
  return docker::grouping::groups(shown);
}

// Each group adds 40, each container 43, and 42 is fixed, with a cap of 480. One group of 3
// containers gives 40 + 30 + 129 + 12 = 211; two groups with 10 containers add up to 552 and get
// 480.
int ContainersModel::tableHeight(const std::vector<docker::grouping::Group>& groups) {
  int containers = 0;
  for (const auto& group : groups) containers += static_cast<int>(group.containers.size());
  return std::min(480, 40 * static_cast<int>(groups.size()) + 30 + 43 * containers + 12);
}

// Reads the source through runner_, or directly on the calling thread when none is set. done runs
// after the new list and availability are in place, and is skipped if the model is gone by then.
void ContainersModel::refresh(std::function<void()> done) {
  // The work holds its own reference, so use() can replace source_ during a read.
  auto source = source_;
  QPointer<ContainersModel> self(this);
  using Answer = std::pair<std::optional<docker::DockerEngine>, std::optional<std::vector<docker::Container>>>;
  auto work = [self, source, done = std::move(done)]() mutable {
    Answer answer;
    if (source) {
      answer.first = source->engine();
      if (answer.first)
        if (auto list = source->containers()) answer.second = std::move(*list);
    }
    // The model is changed on the application object's thread, not on the pool's. Being queued,
    // the answer arrives in a later turn of the event loop even without a runner.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, answer = std::move(answer), done = std::move(done)]() mutable {
          if (!self) return;
          if (!answer.first) {
            self->setContainers({});
            self->setAvailability(ContainerAvailability::noEngine());
          } else if (!answer.second) {
            // An engine was found but its list could not be read, which counts as not running; a
            // list that was read but is empty counts as available.
            self->setContainers({});
            self->setAvailability(ContainerAvailability::notRunning(*answer.first));
          } else {
            self->setContainers(std::move(*answer.second));
            self->setAvailability(ContainerAvailability::available(*answer.first));
          }
          if (done) done();
        },
        Qt::QueuedConnection);
  };
  if (runner_)
    runner_(std::move(work));
  else
    work();
}

void ContainersModel::viewAppeared() {
  ++visibleViews_;
  if (visibleViews_ == 1) startLoop();
}

void ContainersModel::viewDisappeared() {
  // Held at zero, so an unmatched call cannot keep the next viewAppeared() from reaching 1 and
  // starting the loop.
  visibleViews_ = std::max<std::int64_t>(0, visibleViews_ - 1);
  if (visibleViews_ == 0) {
    // Pending passes and timers no longer match this number and stop at their next check; a read
    // already under way still delivers its list.
    ++loopNumber_;
    loopActive_ = false;
  }
}

void ContainersModel::startLoop() {
  const std::uint64_t loop = ++loopNumber_;
  loopActive_ = true;
  loopPass(loop);
}

// The timer is set after the answer has been applied, so a slow engine delays this loop's next
// read instead of piling reads up. The number is checked again before the timer, as the loop may
// have been replaced during the read.
void ContainersModel::loopPass(std::uint64_t loop) {
  if (loop != loopNumber_) return;
  QPointer<ContainersModel> self(this);
  refresh([self, loop] {
    if (!self || loop != self->loopNumber_) return;
    self->timer_(pollInterval, [self, loop] {
      if (self) self->loopPass(loop);
    });
  });
}

ConfirmedAction::Request ContainersModel::request(const docker::Container& container) const {
  ConfirmedAction::Request request;
  request.targets = {core::TerminationTarget::container(container.id, container.name)};
  request.mode = core::TerminationMode::quit;
  request.presenter = ConfirmedAction::Presenter::window;
  return request;
}

std::function<void(const TerminationOutcome&)> ContainersModel::completion(std::string name, bool restart) {
  QPointer<ContainersModel> self(this);
  return [self, name = std::move(name), restart](const TerminationOutcome& outcome) {
    if (!self) return;
    // One result: the engine call succeeded; none: it failed.
    const bool succeeded = !outcome.results.empty();
    // The toast waits for a fresh read, so the list is already updated when the message appears.
    self->refresh([self, name, restart, succeeded] {
      if (!self) return;
      // Toast: a project's or container's name.
      if (restart)
        self->showToast(succeeded ? uiText("%@ restarted.", name) : uiText("Couldn't restart %@.", name));
      else
        self->showToast(succeeded ? uiText("%@ stopped.", name) : uiText("Couldn't stop %@.", name));
    });
  };
}

bool ContainersModel::confirmStop(const docker::Container& container, ConfirmedAction& flow) {
  // The flow belongs to the caller here, whereas restarts go through the model's own restartFlow_;
  // either refuses a second request while running.
  if (!docker::isActive(container.state) || flow.isRunning()) return false;
  auto stop = request(container);
  // Confirmation title: a project's or container's name.
  stop.title = uiText("Stop %@?", container.name);
  stop.message = ContainerText::stopMessage(container);
  // Button: stops a scan, a dev server, or a container.
  stop.confirmTitle = uiText("Stop");
  stop.completion = completion(container.name, false);
  return flow.request(std::move(stop));
}

// Has no state check, unlike confirmStop(), so an exited container can be restarted too.
bool ContainersModel::confirmRestart(const docker::Container& container) {
  if (restartFlow_.isRunning()) return false;
  auto restart = request(container);
  // Confirmation title: a container's name.
  restart.title = uiText("Restart %@?", container.name);
  restart.message = ContainerText::restartMessage(container);
  // Button: restarts a container.
  restart.confirmTitle = uiText("Restart");
  restart.completion = completion(container.name, true);
  return restartFlow_.request(std::move(restart));
}

void ContainersModel::showToast(std::string text) {
  if (toast_ != text) {
    toast_ = std::move(text);
    emit toastChanged();
  }
  // Counts up even for an unchanged text, so a repeated message stays for a full toastDuration
  // from its latest call: the earlier timer finds a newer number and leaves the toast alone.
  const std::uint64_t number = ++toastNumber_;
  QPointer<ContainersModel> self(this);
  timer_(toastDuration, [self, number] {
    if (self && number == self->toastNumber_ && self->toast_) {
      self->toast_.reset();
      emit self->toastChanged();
    }
  });
}

}  // namespace ombrelith::ui
