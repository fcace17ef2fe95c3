#pragma once

// The Agents page's model: the coding agents at work, read from the agent
// source every 3 seconds while any view shows them. A switch of source
// advances the generation, so an answer of the old source that arrives later
// is dropped. Stopping an agent goes through the confirm-then-terminate flow
// and ends in a toast.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/AgentSession.h"
#include "Core/Foundation/Date.h"
#include "UI/Foundation/ConfirmedAction.h"

namespace ombrelith::core {
class AgentSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AgentsModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  // Calls `fire` once, `delay` later on the clock that counts sleep.
  using Timer = std::function<void(core::Duration delay, std::function<void()> fire)>;
  static constexpr std::chrono::seconds pollInterval{3};

  // Reads nothing until a view is shown or a read is asked for. Reads run on
  // the global thread pool and waits on the shared continuous timer until
  // replaced.
  explicit AgentsModel(std::shared_ptr<core::AgentSource> source, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setTimer(Timer timer) { timer_ = std::move(timer); }
  // The clock that dates each read (the bound of a stop's start check).
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  const std::shared_ptr<core::AgentSource>& source() const { return source_; }
  // Empties the list, back to looking, and reads the new source at once
  // while a view shows the model.
  void useSource(std::shared_ptr<core::AgentSource> source);
  std::uint64_t sourceGeneration() const { return sourceGeneration_; }

  const std::vector<core::AgentSession>& sessions() const { return sessions_; }
  bool hasScanned() const { return hasScanned_; }
  const std::optional<core::Date>& readAt() const { return readAt_; }

  // One read; a failed one counts as no agents. `done` runs on the interface
  // thread once the answer is in (applied or dropped).
  void refresh(std::function<void()> done = {});

  void viewAppeared();
  void viewDisappeared();
  std::int64_t visibleViews() const { return visibleViews_; }
  bool isPolling() const { return loopActive_; }

  // "Looking for AI agents…" or "Agent sessions: 2 · 1.4 GB".
  static std::string subtitle(const std::vector<core::AgentSession>& sessions, bool hasScanned);
  // The project, or the agent without one.
  static std::string place(const core::AgentSession& session);
  // The stop confirmation for a session (completion left empty).
  static ConfirmedAction::Request stopRequest(const core::AgentSession& session);
  // The toast once a stop ran.
  static std::string finishingToast(const core::AgentSession& session, const TerminationOutcome& outcome);
  // The table's height: 42, plus 26 for a row of one line and 43 for a row
  // whose agent started something.
  static int tableHeight(const std::vector<core::AgentSession>& sessions);

  // Posts the stop confirmation to the flow; false (nothing shown) while the
  // flow runs another. Once it ran, `toast` hears the outcome and the list
  // is read again.
  bool requestStop(const core::AgentSession& session, ConfirmedAction& flow,
                   std::function<void(const std::string&)> toast);

 signals:
  void sessionsChanged();
  void scannedChanged();

 private:
  void setSessions(std::vector<core::AgentSession> sessions);
  void setScanned(bool scanned);
  void startLoop();
  void loopPass(std::uint64_t loop);

  std::shared_ptr<core::AgentSource> source_;
  Runner runner_;
  Timer timer_;
  std::function<core::Date()> now_;
  std::vector<core::AgentSession> sessions_;
  bool hasScanned_ = false;
  std::optional<core::Date> readAt_;
  std::uint64_t sourceGeneration_ = 0;
  std::int64_t visibleViews_ = 0;
  std::uint64_t loopNumber_ = 0;
  bool loopActive_ = false;
};

}  // namespace ombrelith::ui
