#pragma once

// The one confirm-then-terminate flow. A requester describes what is to end
// and how; a dialog shows the request; only the user's confirmation turns it
// into an accepted request, which is carried out through the terminator off
// the interface thread. The requester's completion hears every result and
// every failure, so it never reports a failed stop as done.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/UUID.h"
#include "Core/Records/Termination.h"
#include "Docker/ContainerActions.h"

class QMessageBox;
class QWidget;

namespace ombrelith::ui {

// A target that could not be ended, and why.
struct TerminationFailure {
  core::TerminationTarget target;
  std::string message;
  friend bool operator==(const TerminationFailure&, const TerminationFailure&) = default;
};

// What came of an accepted request: results in the order the terminations
// finished, failures likewise.
struct TerminationOutcome {
  std::vector<core::TerminationResult> results;
  std::vector<TerminationFailure> failures;
};

class ConfirmedAction : public QObject {
  Q_OBJECT

 public:
  enum class Presenter { window, sheet, panel };

  struct Request {
    core::UUID id = core::UUID::random();
    std::string title;
    std::string message;  // shown as plain text
    std::string confirmTitle;
    std::vector<core::TerminationTarget> targets;
    core::TerminationMode mode = core::TerminationMode::quit;
    Presenter presenter = Presenter::window;
    std::function<void(const TerminationOutcome&)> completion;
    // The start (clock ticks after boot) of each listed process as it was
    // when the request was built. A pid that names a process with another
    // start by the time the request runs is never signalled: the listed
    // process has ended, so it counts among the terminated.
    std::map<std::int32_t, std::uint64_t> listedStarts;
    // When the list the targets were chosen from was read. Each target is
    // then stamped with the earlier of this and the confirmation, so the
    // terminator's start check refuses a process that began after the read
    // (a reused id), however long the list was shown.
    std::optional<core::Date> listedAt;
  };

  using StartReader = std::function<std::optional<std::uint64_t>(std::int32_t pid)>;
  // The target without its pids whose process now has another start than
  // the listed one (those are added to `skipped`). Pids without a listed
  // start, or whose process is gone, stay.
  static core::TerminationTarget withoutReusedPids(const core::TerminationTarget& target,
                                                   const std::map<std::int32_t, std::uint64_t>& listed,
                                                   const StartReader& startOf, std::vector<std::int32_t>& skipped);

  // Only accept() makes one, so holding one proves the user confirmed.
  class Accepted {
   public:
    const Request& request() const { return request_; }

   private:
    friend class ConfirmedAction;
    explicit Accepted(Request request) : request_(std::move(request)) {}
    Request request_;
  };

  using Terminator = std::shared_ptr<docker::ContainerTerminator>;
  // Runs one blocking termination off the interface thread.
  using Runner = std::function<void(std::function<void()>)>;

  explicit ConfirmedAction(Terminator terminator, QObject* parent = nullptr);

  // Where the blocking calls run; the global thread pool unless replaced.
  void setRunner(Runner runner) { runner_ = std::move(runner); }
  // The clock that stamps each confirmation.
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  const std::optional<Request>& pending() const { return pending_; }
  bool isRunning() const { return isRunning_; }

  // Becomes pending, replacing a waiting request (whose completion never
  // runs). While a run is in progress the request is refused: answers false
  // and logs it, so the requester can tell the user.
  bool request(Request request);
  void cancel();
  std::optional<Accepted> accept();
  // Starts carrying the request out; the completion runs on the interface
  // thread once every target was handled, then isRunning turns false.
  void run(Accepted accepted);
  // Drops a waiting request; a run in progress keeps its own terminator.
  void replaceTerminator(Terminator terminator);

 signals:
  void pendingChanged();
  void runningChanged();

 private:
  void setRunning(bool running);

  Terminator terminator_;
  Runner runner_;
  std::function<core::Date()> now_;
  std::optional<Request> pending_;
  bool isRunning_ = false;
};

// Asks for the flow's pending request in a warning box over `parent`, with
// every name shown as plain text. The box answers only the request it showed:
// its confirm button accepts and runs it, anything else cancels it. Deleted
// as it closes.
QMessageBox* openConfirmationBox(ConfirmedAction& flow, QWidget& parent);

}  // namespace ombrelith::ui
