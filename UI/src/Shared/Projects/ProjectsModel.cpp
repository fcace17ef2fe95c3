/*
 * Keeps the list of projects and dev servers current while a view shows it, and stops servers once
 * the user confirms. The first visible view starts a loop of read, wait, read; the last one to
 * leave ends it. A stop goes from stopPlan through confirmStop to a ConfirmedAction, and its
 * completion reads the projects again before the toast is worded. Counters tell late callbacks
 * apart: sourceGeneration_ for reads, loopNumber_ for the loop and toastNumber_ for the toast's
 * expiry.
 */
#include "UI/Shared/Projects/ProjectsModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <cctype>
#include <set>

#include "Core/Developer/ProjectSource.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Shared/Projects/ProjectText.h"

namespace ombrelith::ui {

namespace {

void projectsPoolRunner(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

// Sorting first puts repeats side by side, where unique can remove them: 4321, 3000, 3000 becomes
// 3000, 4321.
std::vector<std::uint16_t> distinctPorts(std::vector<std::uint16_t> ports) {
  std::ranges::sort(ports);
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

// The name with its first letter upper-cased ("storefront" → "Storefront").
std::string leadingCapital(std::string name) {
  // A byte of 0x80 or more belongs to a multi-byte UTF-8 character, which toupper on a single byte
  // could break, so such names stay as they are.
  if (!name.empty() && static_cast<unsigned char>(name.front()) < 0x80)
    name.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
  return name;
}

}  // namespace

void ProjectsModel::continuousTimer(core::Duration delay, std::function<void()> fire) {
  // The callback is queued to the application object, so fire runs in that object's thread and not
  // wherever the timer calls back. Without an application it is dropped.
  platform::ContinuousTimer::shared().after(delay, [fire = std::move(fire)]() mutable {
    if (auto* application = QCoreApplication::instance())
      QMetaObject::invokeMethod(application, std::move(fire), Qt::QueuedConnection);
  });
}

std::string ProjectsModel::StopScope::confirmationTitle() const {
  // The visitor needs an overload for every alternative of value; a new kind of scope does not
  // compile until it has a title here and a text in stoppedText.
  struct Title {
    // Confirmation title: a project's or container's name.
    std::string operator()(const Named& named) const { return uiText("Stop %@?", named.name); }
    std::string operator()(const All& all) const {
      return uiPlural("Stop the %lld dev server?", "Stop all %lld dev servers?", all.count);
    }
    // Idle: running but unused lately.
    std::string operator()(const Idle& idle) const {
      return uiPlural("Stop %lld idle dev server?", "Stop %lld idle dev servers?", idle.count);
    }
  };
  return std::visit(Title{}, value);
}

std::string ProjectsModel::StopScope::stoppedText() const {
  struct Stopped {
    // Toast: a project's or container's name.
    std::string operator()(const Named& named) const { return uiText("%@ stopped.", leadingCapital(named.name)); }
    std::string operator()(const All& all) const {
      return uiPlural("The %lld dev server stopped.", "All %lld dev servers stopped.", all.count);
    }
    // Idle: running but unused lately.
    std::string operator()(const Idle& idle) const {
      return uiPlural("%lld idle dev server stopped.", "%lld idle dev servers stopped.", idle.count);
    }
  };
  return std::visit(Stopped{}, value);
}

ProjectsModel::ProjectsModel(std::shared_ptr<core::ProjectSource> source)
    : source_(std::move(source)),
      runner_(projectsPoolRunner),
      timer_(continuousTimer),
      now_([] { return core::ReferenceClock::now(); }) {}

std::set<std::int32_t> ProjectsModel::serverPIDs() const {
  std::set<std::int32_t> pids;
  for (const auto& project : projects_)
    for (const auto& server : project.servers) pids.insert(server.pid);
  return pids;
}

void ProjectsModel::setProjects(std::vector<core::Project> projects) {
  // Polling mostly brings the same list again; comparing first keeps an unchanged pass from
  // signalling the views.
  if (projects == projects_) return;
  projects_ = std::move(projects);
  emit projectsChanged();
}

void ProjectsModel::setScanned(bool scanned) {
  if (scanned == isScanned_) return;
  isScanned_ = scanned;
  emit scannedChanged();
}

void ProjectsModel::setToast(std::optional<std::string> toast) {
  if (toast == toast_) return;
  toast_ = std::move(toast);
  emit toastChanged();
}

void ProjectsModel::use(std::shared_ptr<core::ProjectSource> source) {
  // Reads already under way carry the old number, so refresh discards their answers instead of
  // showing the old source's projects. readAt_ is cleared because it dated the list that is now
  // dropped.
  ++sourceGeneration_;
  source_ = std::move(source);
  readAt_.reset();
  setProjects({});
  setScanned(false);
  // Starting a loop replaces the running one, so the new source is read at once rather than after
  // the remaining wait.
  if (visibleViews_ >= 1) startLoop();
}

// Reads the source on the runner and applies the answer back in the application's thread. done
// runs even if the answer was discarded because the source changed, so callers check for
// themselves whether they are still current. It does not run once the model is gone.
void ProjectsModel::refresh(std::function<void()> done) {
  const std::uint64_t generation = sourceGeneration_;
  auto source = source_;
  QPointer<ProjectsModel> self(this);
  auto land = [self, generation, done = std::move(done)](
                  std::expected<std::vector<core::Project>, core::ProjectSourceError> answer) mutable {
    if (!self) return;
    if (generation == self->sourceGeneration_) {
      // A failed read shows as no projects; the next pass tries again.
      self->readAt_ = self->now_();
      self->setProjects(answer ? std::move(*answer) : std::vector<core::Project>{});
      self->setScanned(true);
    }
    if (done) done();
  };
  // No source counts as an empty read. The answer is queued rather than given at once, so done
  // does not run before refresh has returned, just as with a real source.
  if (!source) {
    QMetaObject::invokeMethod(
        this, [land]() mutable { land(std::vector<core::Project>{}); }, Qt::QueuedConnection);
    return;
  }
  runner_([source, land = std::move(land)]() mutable {
    auto answer = source->projects();
    // Queued to the application object and not to the model, which may be destroyed while the read
    // runs; land checks its QPointer on arrival.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [land = std::move(land), answer = std::move(answer)]() mutable { land(std::move(answer)); },
        Qt::QueuedConnection);
  });
}

void ProjectsModel::viewAppeared() {
  ++visibleViews_;
  // Only the step from 0 to 1 starts the loop; further views share it.
  if (visibleViews_ == 1) startLoop();
}

void ProjectsModel::viewDisappeared() {
  // Held at 0, so an unmatched call cannot push the count to -1, from where the next viewAppeared
  // would reach 0 and start no loop.
  visibleViews_ = std::max<std::int64_t>(0, visibleViews_ - 1);
  if (visibleViews_ <= 0) {
    ++loopNumber_;  // the running loop's next pass finds itself replaced
    loopActive_ = false;
  }
}

void ProjectsModel::startLoop() {
  // A new number retires the previous loop, whose callbacks compare theirs and stop. That lets use
  // restart the loop without two running side by side.
  const std::uint64_t loop = ++loopNumber_;
  loopActive_ = true;
  loopPass(loop);
}

// Reads, then waits the interval after the read came in: reads of one loop
// never overlap, and a read already under way when the loop ends still lands.
void ProjectsModel::loopPass(std::uint64_t loop) {
  if (loop != loopNumber_) return;
  QPointer<ProjectsModel> self(this);
  refresh([self, loop] {
    // Checked after the read, so a loop that ended meanwhile sets no further timer. A timer
    // already set is caught by the check at the top of loopPass.
    if (!self || loop != self->loopNumber_) return;
    self->timer_(pollInterval, [self, loop] {
      if (self) self->loopPass(loop);
    });
  });
}

// Returns copies, which stay valid when the next read replaces projects_.
std::vector<core::DevServer> ProjectsModel::idleServers() const {
  std::vector<core::DevServer> idle;
  for (const auto& project : projects_)
    for (const auto& server : project.servers)
      if (server.activity.isIdle()) idle.push_back(server);
  return idle;
}

// Builds the texts and totals of a stop without starting it. The result is empty if there are no
// servers.
std::optional<ProjectsModel::StopPlan> ProjectsModel::stopPlan(const std::vector<core::DevServer>& servers,
                                                               const StopScope& scope) {
  if (servers.empty()) return std::nullopt;
  StopPlan plan;
  for (const auto& server : servers) {
    plan.ports.insert(plan.ports.end(), server.ports.begin(), server.ports.end());
    plan.memoryBytes += server.memoryBytes;
    // Servers can share a stop target, which is then asked to stop once. Targets keep the order in
    // which they first appear, while memory is added up for every server.
    if (std::ranges::find(plan.targets, server.stopTarget) == plan.targets.end())
      plan.targets.push_back(server.stopTarget);
  }
  plan.ports = distinctPorts(std::move(plan.ports));

  std::string message;
  // At most listedServers get a line of their own and the rest are counted below, but the ports
  // and memory in the totals cover all of them.
  const std::size_t shown = std::min(servers.size(), listedServers);
  for (std::size_t index = 0; index < shown; ++index) {
    const auto& server = servers[index];
    message +=
        (server.command.empty() ? server.name : server.command) + " (" + ProjectText::portPhrase(server.ports) + ")\n";
  }
  if (servers.size() > listedServers) {
    // After a list of dev servers.
    message += uiText("and %lld more", static_cast<std::int64_t>(servers.size() - listedServers)) + "\n";
  }
  // Stop confirmation: memory, then a port phrase such as "ports 3000 and 4321".
  message += "\n" + uiText("Frees %@ and %@.", core::Formatters::memory(plan.memoryBytes),
                           ProjectText::portPhrase(plan.ports));
  plan.message = std::move(message);
  // Button: stops a scan, a dev server, or a container / stops this many dev servers.
  plan.confirmTitle =
      servers.size() == 1 ? uiText("Stop") : uiText("Stop %lld", static_cast<std::int64_t>(servers.size()));
  plan.title = scope.confirmationTitle();
  return plan;
}

bool ProjectsModel::confirmStop(const std::vector<core::DevServer>& servers, const StopScope& scope,
                                ConfirmedAction& action) {
  auto plan = stopPlan(servers, scope);
  // Nothing is requested when there is nothing to stop or the action is still busy with an earlier
  // request.
  if (!plan || action.isRunning()) return false;
  ConfirmedAction::Request request;
  request.title = plan->title;
  request.message = plan->message;
  request.confirmTitle = plan->confirmTitle;
  request.targets = plan->targets;
  request.mode = core::TerminationMode::quit;
  request.presenter = ConfirmedAction::Presenter::window;
  // The servers are as the last read saw them: a process that began after
  // that read is not one the user chose, whatever its id.
  request.listedAt = readAt_;
  QPointer<ProjectsModel> self(this);
  // Ports and memory are captured from the plan, since projects_ may have been replaced by the
  // time the action completes.
  request.completion = [self, scope, ports = plan->ports,
                        memory = plan->memoryBytes](const TerminationOutcome& outcome) {
    if (self) self->finishStop(scope, ports, memory, outcome);
  };
  return action.request(std::move(request));
}

void ProjectsModel::finishStop(const StopScope& scope, const std::vector<std::uint16_t>& ports, std::uint64_t memory,
                               const TerminationOutcome& outcome) {
  QPointer<ProjectsModel> self(this);
  // The toast waits for this new read, because finishingToast compares the stopped ports with
  // those in use afterwards.
  refresh([self, scope, ports, memory, outcome] {
    if (!self) return;
    self->showToast(finishingToast(scope, ports, memory, self->projects_, outcome));
  });
}

std::string ProjectsModel::finishingToast(const StopScope& scope, const std::vector<std::uint16_t>& stoppedPorts,
                                          std::uint64_t memoryBytes, const std::vector<core::Project>& projectsNow,
                                          const TerminationOutcome& outcome) {
  std::set<std::uint16_t> inUse;
  for (const auto& project : projectsNow)
    for (auto port : project.ports()) inUse.insert(port);
  std::vector<std::uint16_t> stillTaken, freed;
  // Each stopped port goes to one of two lists. If 3000 and 4321 were stopped and a project still
  // lists 3000, then 4321 is reported as free and 3000 as still in use.
  for (auto port : distinctPorts(stoppedPorts)) (inUse.contains(port) ? stillTaken : freed).push_back(port);

  // A stop that left a process running, or a target that could not be
  // ended, is not reported as done.
  bool survived = !outcome.failures.empty();
  for (const auto& result : outcome.results)
    if (!result.survivors.empty()) survived = true;

  std::vector<std::string> sentences{survived ? uiText("Some dev servers are still running.") : scope.stoppedText()};
  // The memory is mentioned only together with a freed port; if no port came free, the toast
  // leaves it out.
  if (!freed.empty()) {
    const std::string memory = core::Formatters::memory(memoryBytes);
    // Toast: memory, then "port 3000" / a port phrase such as "ports 80 and 443".
    sentences.push_back(freed.size() == 1 ? uiText("%@ and %@ is free.", memory, ProjectText::portPhrase(freed))
                                          : uiText("%@ and %@ are free.", memory, ProjectText::portPhrase(freed)));
  }
  if (stillTaken.size() == 1)
    sentences.push_back(uiText("Port %@ is still in use.", std::to_string(stillTaken.front())));
  else if (stillTaken.size() > 1)
    sentences.push_back(uiText("Ports %@ are still in use.", ProjectText::portList(stillTaken)));

  std::string text;
  for (const auto& sentence : sentences) {
    if (!text.empty()) text += ' ';
    text += sentence;
  }
  return text;
}

void ProjectsModel::showToast(std::string text) {
  setToast(std::move(text));
  // Each toast takes a new number, so the timer of an earlier one finds a different number and
  // does not clear this text early. Showing the same text again also restarts its time.
  const std::uint64_t number = ++toastNumber_;
  QPointer<ProjectsModel> self(this);
  timer_(toastDuration, [self, number] {
    if (self && number == self->toastNumber_) self->setToast(std::nullopt);
  });
}

}  // namespace ombrelith::ui
