#include "UI/Foundation/ConfirmedAction.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QThreadPool>
#include <algorithm>
#include <mutex>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Log.h"
#include "Platform/ProcessStart.h"
#include "UI/Foundation/ConfirmationButtons.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {

// What the workers of one run share: the terminator as it was when the run
// began, and the answers gathered so far.
struct TerminationRun {
  ConfirmedAction::Terminator terminator;
  std::mutex mutex;
  TerminationOutcome outcome;
  std::size_t remaining = 0;
};

std::string describeTerminationTarget(const core::TerminationTarget& target) {
  struct Describe {
    std::string operator()(const core::TerminationTarget::App& a) const { return "app " + a.id; }
    std::string operator()(const core::TerminationTarget::Process& p) const {
      return "process " + std::to_string(p.pid);
    }
    std::string operator()(const core::TerminationTarget::ProcessGroup& g) const {
      return "process group " + std::to_string(g.group);
    }
    std::string operator()(const core::TerminationTarget::Container& c) const { return "container " + c.name; }
  };
  return std::visit(Describe{}, target.value);
}

}  // namespace

ConfirmedAction::ConfirmedAction(Terminator terminator, QObject* parent)
    : QObject(parent),
      terminator_(std::move(terminator)),  // never null: the hub always routes somewhere
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      now_([] { return core::ReferenceClock::now(); }) {}

void ConfirmedAction::setRunning(bool running) {
  if (running == isRunning_) return;
  isRunning_ = running;
  emit runningChanged();
}

bool ConfirmedAction::request(Request request) {
  if (isRunning_) {
    core::logger("ui", "terminate")
        ->warn("A stop was asked for while another runs; it was not shown: {}", request.title);
    return false;
  }
  pending_ = std::move(request);
  emit pendingChanged();
  return true;
}

void ConfirmedAction::cancel() {
  pending_.reset();
  emit pendingChanged();
}

std::optional<ConfirmedAction::Accepted> ConfirmedAction::accept() {
  if (!pending_) return std::nullopt;
  Accepted accepted(std::move(*pending_));
  pending_.reset();
  emit pendingChanged();
  return accepted;
}

core::TerminationTarget ConfirmedAction::withoutReusedPids(const core::TerminationTarget& target,
                                                           const std::map<std::int32_t, std::uint64_t>& listed,
                                                           const StartReader& startOf,
                                                           std::vector<std::int32_t>& skipped) {
  const auto reused = [&](std::int32_t pid) {
    const auto start = listed.find(pid);
    if (start == listed.end()) return false;
    const auto now = startOf(pid);
    return now && *now != start->second;
  };
  auto out = target;
  if (auto* app = std::get_if<core::TerminationTarget::App>(&out.value)) {
    std::erase_if(app->pids, [&](std::int32_t pid) {
      if (!reused(pid)) return false;
      skipped.push_back(pid);
      return true;
    });
  } else if (auto* one = std::get_if<core::TerminationTarget::Process>(&out.value)) {
    if (reused(one->pid)) {
      skipped.push_back(one->pid);
      one->pid = 0;  // nothing left to signal
    }
  }
  return out;
}

void ConfirmedAction::replaceTerminator(Terminator terminator) {
  pending_.reset();
  emit pendingChanged();
  terminator_ = std::move(terminator);
}

void ConfirmedAction::run(Accepted accepted) {
  setRunning(true);
  auto shared = std::make_shared<TerminationRun>();
  shared->terminator = terminator_;
  shared->remaining = accepted.request_.targets.size();
  auto completion =
      std::make_shared<std::function<void(const TerminationOutcome&)>>(std::move(accepted.request_.completion));
  QPointer<ConfirmedAction> self(this);

  // Runs on the interface thread once every target was handled.
  auto finish = [self, shared, completion] {
    if (*completion) (*completion)(shared->outcome);
    if (self) self->setRunning(false);
  };
  if (shared->remaining == 0) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), finish, Qt::QueuedConnection);
    return;
  }
  const auto mode = accepted.request_.mode;
  const auto listedAt = accepted.request_.listedAt;
  auto listed = std::make_shared<const std::map<std::int32_t, std::uint64_t>>(std::move(accepted.request_.listedStarts));
  for (const auto& target : accepted.request_.targets) {
    const core::Date now = now_();
    core::ConfirmedTermination confirmed{target, mode, listedAt ? std::min(*listedAt, now) : now};
    runner_([shared, confirmed, finish, listed]() mutable {
      // A listed pid handed to another process since the list was taken is
      // left out; the process the user confirmed has ended.
      std::vector<std::int32_t> skipped;
      if (!listed->empty())
        confirmed.target = withoutReusedPids(
            confirmed.target, *listed, [](std::int32_t pid) { return platform::processStartTicks(pid); }, skipped);
      const bool nothingLeft = !skipped.empty() && [&] {
        if (const auto* app = std::get_if<core::TerminationTarget::App>(&confirmed.target.value))
          return app->pids.empty();
        return std::holds_alternative<core::TerminationTarget::Process>(confirmed.target.value) &&
               std::get<core::TerminationTarget::Process>(confirmed.target.value).pid == 0;
      }();
      // The terminator checks each listed start again on the very process
      // it opens, so a pid reused after the check above is not signalled
      // either.
      auto answer = nothingLeft       ? std::expected<core::TerminationResult, docker::DockerError>(core::TerminationResult{})
                    : listed->empty() ? shared->terminator->terminate(confirmed)
                                      : shared->terminator->terminateListed(confirmed, *listed);
      if (answer) answer->terminated.insert(answer->terminated.end(), skipped.begin(), skipped.end());
      bool last = false;
      {
        std::lock_guard lock(shared->mutex);
        if (answer) {
          shared->outcome.results.push_back(*answer);
        } else {
          std::string message = answer.error().describe();
          core::logger("ui", "terminate")
              ->error("Couldn't end {}: {}", describeTerminationTarget(confirmed.target), message);
          shared->outcome.failures.push_back({confirmed.target, std::move(message)});
        }
        last = --shared->remaining == 0;
      }
      if (last) QMetaObject::invokeMethod(QCoreApplication::instance(), finish, Qt::QueuedConnection);
    });
  }
}

QMessageBox* openConfirmationBox(ConfirmedAction& flow, QWidget& parent) {
  const auto& pending = flow.pending();
  if (!pending) return nullptr;
  auto* box = new QMessageBox(&parent);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setPalette(parent.palette());
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);  // app and process names are outside text
  box->setText(QString::fromStdString(pending->title));
  const auto informative = QString::fromStdString(pending->message);
  box->setInformativeText(informative);
  // setTextFormat reaches only the main text: the informative text's label
  // guesses, and would read a name that looks like markup as rich text.
  for (auto* label : box->findChildren<QLabel*>())
    if (!informative.isEmpty() && label->text() == informative) label->setTextFormat(Qt::PlainText);
  auto* confirm = box->addButton(QString::fromStdString(pending->confirmTitle), QMessageBox::DestructiveRole);
  addCancelAsDefault(*box);
  // A box sized to its two buttons wraps its sentences every few words: a
  // row as wide as a wide card below the texts keeps them readable.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(
        new QSpacerItem(static_cast<int>(Tokens::Layout::wideCardWidth()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
        grid->rowCount(), 0, 1, grid->columnCount());
  QObject::connect(box, &QMessageBox::finished, &flow, [&flow, box, confirm, id = pending->id] {
    // Only the request this box showed is answered.
    if (!flow.pending() || flow.pending()->id != id) return;
    if (box->clickedButton() == confirm) {
      if (auto accepted = flow.accept()) flow.run(std::move(*accepted));
    } else {
      flow.cancel();
    }
  });
  box->open();
  return box;
}

}  // namespace ombrelith::ui
