/*
 * Keeps the list of running agent sessions and handles requests to stop one. While at least one
 * view is counted as visible, a loop reads the source on a runner, takes the answer on the
 * application's thread, and waits pollInterval before reading again. sourceGeneration_ tells
 * whether an answer still belongs to the current source, loopNumber_ whether a pass belongs to the
 * current loop. The text helpers turn sessions and stop outcomes into what the view shows, and
 * requestStop() ties a confirmation to a toast and a new read.
 */
#include "UI/Pages/Agents/AgentsModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "Core/Developer/AgentSource.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Shared/Projects/ProjectsModel.h"

namespace ombrelith::ui {

namespace {

void agentsPoolRunner(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

}  // namespace

AgentsModel::AgentsModel(std::shared_ptr<core::AgentSource> source, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      runner_(agentsPoolRunner),
      timer_(ProjectsModel::continuousTimer),
      now_([] { return core::ReferenceClock::now(); }) {}

void AgentsModel::setSessions(std::vector<core::AgentSession> sessions) {
  if (sessions == sessions_) return;
  sessions_ = std::move(sessions);
  emit sessionsChanged();
}

void AgentsModel::setScanned(bool scanned) {
  if (scanned == hasScanned_) return;
  hasScanned_ = scanned;
  emit scannedChanged();
}

void AgentsModel::useSource(std::shared_ptr<core::AgentSource> source) {
  // Raised first, so an answer still on its way from the old source is dropped in refresh() and
  // cannot fill the emptied list.
  ++sourceGeneration_;
  source_ = std::move(source);
  readAt_.reset();
  setSessions({});
  setScanned(false);
  if (visibleViews_ >= 1) startLoop();
}

// A null source or a failed read counts as no sessions and still ends the first scan. done runs
// even when the answer is outdated, but not once the model is gone.
void AgentsModel::refresh(std::function<void()> done) {
  const std::uint64_t generation = sourceGeneration_;
  auto source = source_;
  QPointer<AgentsModel> self(this);
  // The read's own time bounds a later stop: a process that began after it
  // is not one the user saw.
  const core::Date readAt = now_();
  auto land = [self, generation, readAt, done = std::move(done)](std::vector<core::AgentSession> answer) mutable {
    if (!self) return;
    if (generation == self->sourceGeneration_) {
      // Set before the signals, so a stop requested from a slot gets the time that belongs to the
      // new list.
      self->readAt_ = readAt;
      self->setSessions(std::move(answer));
      self->setScanned(true);
    }
    if (done) done();
  };
  auto work = [source, land = std::move(land)]() mutable {
    std::vector<core::AgentSession> sessions;
    if (source)
      if (auto answer = source->sessions()) sessions = std::move(*answer);
    // Queued even when there is no runner and the work ran inline, so done does not run before
    // refresh() returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [land = std::move(land), sessions = std::move(sessions)]() mutable { land(std::move(sessions)); },
        Qt::QueuedConnection);
  };
  if (runner_)
    runner_(std::move(work));
  else
    work();
}

void AgentsModel::viewAppeared() {
  ++visibleViews_;
  if (visibleViews_ == 1) startLoop();
}

void AgentsModel::viewDisappeared() {
  // Held at zero so that an extra call cannot make the next viewAppeared() miss 1 and leave the
  // loop unstarted.
  visibleViews_ = std::max<std::int64_t>(0, visibleViews_ - 1);
  if (visibleViews_ <= 0) {
    ++loopNumber_;  // the running loop's next pass finds itself replaced
    loopActive_ = false;
  }
}

void AgentsModel::startLoop() {
  const std::uint64_t loop = ++loopNumber_;
  loopActive_ = true;
  loopPass(loop);
}

// Reads, then waits the interval after the read came in.
void AgentsModel::loopPass(std::uint64_t loop) {
  if (loop != loopNumber_) return;
  QPointer<AgentsModel> self(this);
  refresh([self, loop] {
    // Checked here as well, so a loop retired during the read sets no further timer.
    if (!self || loop != self->loopNumber_) return;
    self->timer_(pollInterval, [self, loop] {
      if (self) self->loopPass(loop);
    });
  });
}

std::string AgentsModel::subtitle(const std::vector<core::AgentSession>& sessions, bool hasScanned) {
  if (!hasScanned) return uiText("Looking for AI agents\u2026");
  std::uint64_t memory = 0;
  for (const auto& session : sessions) memory += session.memoryBytes;
  return uiText("Agent sessions: %lld \u00b7 %@", static_cast<std::int64_t>(sessions.size()),
                core::Formatters::memory(static_cast<double>(memory)));
}

std::string AgentsModel::place(const core::AgentSession& session) {
  return session.project ? *session.project : session.agent;
}

ConfirmedAction::Request AgentsModel::stopRequest(const core::AgentSession& session) {
  ConfirmedAction::Request request;
  // Confirmation title.
  request.title = uiText("Stop %@ in %@?", session.agent, place(session));
  request.message = uiText(
      "Processes it started: %lld. They're asked to stop, and stopped after 5 seconds if they don't. Work it hasn't "
      "saved is lost.",
      session.processCount);
  // Confirmation button.
  request.confirmTitle = uiText("Stop");
  request.targets = session.stopTargets;
  request.mode = core::TerminationMode::quit;
  request.presenter = ConfirmedAction::Presenter::window;
  return request;
}

std::string AgentsModel::finishingToast(const core::AgentSession& session, const TerminationOutcome& outcome) {
  if (outcome.results.empty()) return uiText("%@ couldn't be stopped.", session.agent);
  std::int64_t survivors = 0;
  // Survivors are added up over the results: 1 in one and 2 in another give the plural text with
  // 3.
  for (const auto& result : outcome.results) survivors += static_cast<std::int64_t>(result.survivors.size());
  // A stop that left processes running is not reported as done.
  if (survivors > 0)
    return uiPlural("%@ stopped, but %lld process is still running.",
                    "%@ stopped, but %lld processes are still running.", survivors, session.agent, survivors);
  return uiText("Stopped %@ in %@.", session.agent, place(session));
}

int AgentsModel::tableHeight(const std::vector<core::AgentSession>& sessions) {
  // 42 covers the header and some spare height; rows are 26 or 43 tall, as AgentsView::refresh()
  // sets them. One session with children and one without need 42 + 43 + 26 = 111.
  int height = 42;
  for (const auto& session : sessions) height += session.busiestChildren.empty() ? 26 : 43;
  return height;
}

bool AgentsModel::requestStop(const core::AgentSession& session, ConfirmedAction& flow,
                              std::function<void(const std::string&)> toast) {
  if (flow.isRunning()) return false;
  auto request = stopRequest(session);
  // The targets are as the last read saw them: the terminator refuses a
  // process (or a group's leader) that began after that read, so an id
  // handed on meanwhile ends nothing unrelated.
  request.listedAt = readAt_ ? *readAt_ : now_();
  QPointer<AgentsModel> self(this);
  // The session is copied because the list may be replaced before the stop ends. The toast does
  // not depend on the model still being there; the new read does.
  request.completion = [self, session, toast = std::move(toast)](const TerminationOutcome& outcome) {
    if (toast) toast(finishingToast(session, outcome));
    if (self) self->refresh();
  };
  return flow.request(std::move(request));
}

}  // namespace ombrelith::ui
