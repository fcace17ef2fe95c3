#pragma once

// The dev servers of the Projects page and the tray's projects tab: the
// projects as the source last listed them, read again every 5 seconds while
// any view shows them, and the stop commands turned into requests for the
// confirm-then-terminate flow, ending in a toast that says which ports came
// free. A switch of source advances the generation, so an answer of the old
// source that arrives later is ignored.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Developer/Project.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::core {
class ProjectSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class ConfirmedAction;
struct TerminationOutcome;

class ProjectsModel final : public QObject {
  Q_OBJECT

 public:
  // Runs one blocking read off the interface thread.
  using Runner = std::function<void(std::function<void()>)>;
  // Calls `fire` once, `delay` later on the clock that counts sleep, on the
  // interface thread. A scheduled call cannot be withdrawn: the model
  // ignores calls of a loop or toast it has replaced.
  using Timer = std::function<void(core::Duration delay, std::function<void()> fire)>;

  // The live Timer: the shared continuous timer, handing each call to the
  // interface thread.
  static void continuousTimer(core::Duration delay, std::function<void()> fire);

  static constexpr std::chrono::seconds pollInterval{5};
  static constexpr std::chrono::seconds toastDuration{5};
  // Server lines a stop confirmation lists before "and … more".
  static constexpr std::size_t listedServers = 6;

  // What a stop covers, with the value its texts name.
  struct StopScope {
    struct Named {
      std::string name;  // the project's
      friend bool operator==(const Named&, const Named&) = default;
    };
    struct All {
      std::int64_t count = 0;
      friend bool operator==(const All&, const All&) = default;
    };
    struct Idle {
      std::int64_t count = 0;
      friend bool operator==(const Idle&, const Idle&) = default;
    };
    std::variant<Named, All, Idle> value;

    static StopScope named(std::string name) { return {Named{std::move(name)}}; }
    static StopScope all(std::int64_t count) { return {All{count}}; }
    static StopScope idle(std::int64_t count) { return {Idle{count}}; }

    std::string confirmationTitle() const;
    std::string stoppedText() const;
    friend bool operator==(const StopScope&, const StopScope&) = default;
  };

  // What a stop request asks, before the flow carries it.
  struct StopPlan {
    std::string title;
    std::string message;
    std::string confirmTitle;
    std::vector<core::TerminationTarget> targets;  // each once
    std::vector<std::uint16_t> ports;              // every stopped port, each once, ascending
    std::uint64_t memoryBytes = 0;
  };

  // Reads nothing until a view is shown or a read is asked for. Reads run
  // on the global thread pool and waits on the shared continuous timer until
  // replaced.
  explicit ProjectsModel(std::shared_ptr<core::ProjectSource> source);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setTimer(Timer timer) { timer_ = std::move(timer); }
  // The clock that dates each read (the bound of a stop's start check).
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  const std::shared_ptr<core::ProjectSource>& source() const { return source_; }
  std::uint64_t sourceGeneration() const { return sourceGeneration_; }
  // Empties the list and reads the new source at once while a view shows it.
  void use(std::shared_ptr<core::ProjectSource> source);

  const std::vector<core::Project>& projects() const { return projects_; }
  // The process id of every dev server in the list, as last read.
  std::set<std::int32_t> serverPIDs() const;
  // True once a read under the current source finished, failed ones too.
  bool isScanned() const { return isScanned_; }
  const std::optional<std::string>& toast() const { return toast_; }
  // When the list shown was read; none before the first read.
  const std::optional<core::Date>& readAt() const { return readAt_; }

  // One read of the source; `done` runs on the interface thread once it is
  // in (published or dropped), unless the model is gone by then.
  void refresh(std::function<void()> done = {});

  // Each view that shows the model counts itself in and out; the polling
  // runs exactly while one does.
  void viewAppeared();
  void viewDisappeared();
  std::int64_t visibleViews() const { return visibleViews_; }
  bool isPolling() const { return loopActive_; }

  // Every idle or barely used server, in project then server order.
  std::vector<core::DevServer> idleServers() const;

  // The request for stopping these servers, or none for no servers.
  static std::optional<StopPlan> stopPlan(const std::vector<core::DevServer>& servers, const StopScope& scope);
  // Hands the request to the flow; false when there is nothing to stop or
  // the flow is busy carrying out another (the stop is then dropped).
  bool confirmStop(const std::vector<core::DevServer>& servers, const StopScope& scope, ConfirmedAction& action);

  // The toast after a stop, from the ports in use after the fresh read.
  static std::string finishingToast(const StopScope& scope, const std::vector<std::uint16_t>& stoppedPorts,
                                    std::uint64_t memoryBytes, const std::vector<core::Project>& projectsNow,
                                    const TerminationOutcome& outcome);

  // Shows the text for 5 seconds from now, replacing any toast shown.
  void showToast(std::string text);

 signals:
  void projectsChanged();
  void scannedChanged();
  void toastChanged();

 private:
  void setProjects(std::vector<core::Project> projects);
  void setScanned(bool scanned);
  void setToast(std::optional<std::string> toast);
  void startLoop();
  void loopPass(std::uint64_t loop);
  void finishStop(const StopScope& scope, const std::vector<std::uint16_t>& ports, std::uint64_t memory,
                  const TerminationOutcome& outcome);

  std::shared_ptr<core::ProjectSource> source_;
  Runner runner_;
  Timer timer_;
  std::function<core::Date()> now_;
  std::uint64_t sourceGeneration_ = 0;
  std::vector<core::Project> projects_;
  bool isScanned_ = false;
  std::optional<std::string> toast_;
  std::optional<core::Date> readAt_;
  std::int64_t visibleViews_ = 0;
  // A loop or toast timer whose number is no longer current does nothing.
  std::uint64_t loopNumber_ = 0;
  bool loopActive_ = false;
  std::uint64_t toastNumber_ = 0;
};

}  // namespace ombrelith::ui
