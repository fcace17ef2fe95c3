#pragma once

// The state of the process details window: which process is shown, the ones
// visited before it (for Back), the latest details read for it and whether
// that read is pending, succeeded or found the process gone. While the
// window runs the loop it reads the process again 2 seconds after each read
// has answered; a read that answers after the pid changed is dropped, so one
// process's details never show under another pid. Also: the CPU and memory
// trail of the shown process, the descriptor texts of the files and network
// tabs, and which sockets listen and from where they can be reached.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Snapshot.h"
#include "Projects/ProcessRecords.h"
#include "UI/Shared/Apps/AppConnectionsView.h"

namespace ombrelith::projects {
class ProcessDetailsSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class ProcessDetailsModel final : public QObject {
  Q_OBJECT

 public:
  enum class Phase { loading, loaded, exited };
  struct Visit {
    std::int32_t pid = 0;
    std::string name;
    friend bool operator==(const Visit&, const Visit&) = default;
  };
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr int readIntervalMilliseconds = 2000;

  // `ownPID` is the running app's own process, which is never offered a quit.
  ProcessDetailsModel(std::int32_t pid, std::shared_ptr<projects::ProcessDetailsSource> source, Runner runner,
                      std::int32_t ownPID, QObject* parent = nullptr);
  ~ProcessDetailsModel() override;

  std::int32_t pid() const { return pid_; }
  const std::vector<Visit>& history() const { return history_; }
  const std::optional<projects::ProcessDetails>& details() const { return details_; }
  Phase phase() const { return phase_; }
  HostNameLookup& names() { return names_; }

  // The loop: reads at once, then 2 seconds after each answer, and at once
  // again after a pid change, until stopped.
  void start();
  void stop();
  bool isRunning() const { return running_; }
  // One read of the current pid.
  void load();
  // A read's answer as the reading task hands it back: dropped unless `pid`
  // is still the one shown.
  void apply(std::int32_t pid, std::optional<projects::ProcessDetails> answer);

  // Shows another process and remembers the current one.
  void open(std::int32_t pid);
  // Back to the last process remembered; nothing without one.
  void goBack();

  bool canQuit() const;
  // Why Quit is not offered; none while loading, after an exit, or when it
  // is offered.
  std::optional<std::string> cannotQuitReason() const;
  // The shown process as the quit confirmation takes it.
  std::optional<core::ProcessSample> processSample() const;

 signals:
  void changed();
  void pidChanged();

 private:
  void show(std::int32_t pid);
  void scheduleRead();

  std::int32_t pid_;
  std::vector<Visit> history_;
  std::optional<projects::ProcessDetails> details_;
  Phase phase_ = Phase::loading;
  std::shared_ptr<projects::ProcessDetailsSource> source_;
  Runner runner_;
  std::int32_t ownPID_;
  HostNameLookup names_;
  bool running_ = false;
  bool reading_ = false;
  QTimer next_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The CPU and memory points of the shown process, one pair per snapshot
// that held it, the newest 120 of each.
struct ProcessTrail {
  struct Point {
    std::int64_t id = 0;
    core::Date at;
    double value = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  static constexpr std::size_t limit = 120;

  std::vector<Point> cpu;
  std::vector<Point> memory;
  std::int64_t missedSnapshots = 0;  // in a row, without the process
  std::int64_t nextID = 0;
  std::optional<core::Date> lastAt;

  // Takes each snapshot time once.
  void record(const core::Snapshot& snapshot, std::int32_t pid);
  // "Not sampled" once at most one point came and two snapshots in a row
  // have missed the process; "Measuring…" before.
  bool isNotSampled() const { return cpu.size() <= 1 && missedSnapshots >= 2; }

  friend bool operator==(const ProcessTrail&, const ProcessTrail&) = default;
};

namespace ProcessDetailsTexts {

// "12 files · 3 sockets · 2 Unix sockets · 1 other": the first two always.
std::string descriptorSummary(const projects::ProcessDetails& details);
std::string socketCountText(std::int64_t count);
std::string portCountText(std::int64_t count);

// TCP listeners and UDP sockets bound to a port without a peer, by port,
// TCP before UDP at equal ports.
std::vector<projects::SocketEntry> listeningSockets(const projects::ProcessDetails& details);
// "Every network", "This computer only" or "Networks on {address}".
std::string reachability(const projects::SocketEntry& socket);
// "TCP", "UDP6"…
std::string protocolText(const projects::SocketEntry& socket);

// The open files whose full path holds the trimmed query, case-insensitive;
// all of them for an empty one.
std::vector<projects::ProcessDetails::OpenFile> fileRows(const projects::ProcessDetails& details,
                                                         const std::string& query);
// Likewise the descriptors that are no file (sockets, pipes, events), by
// their kind or the kernel's name for them.
std::vector<projects::ProcessDetails::OtherDescriptor> otherRows(const projects::ProcessDetails& details,
                                                                 const std::string& query);
// The paths of the descriptors, looked up in every open file (also those
// the filter hides), in list order.
std::vector<std::string> paths(const projects::ProcessDetails& details, const std::vector<std::int32_t>& fds);
// Not under /dev/, and something exists there now.
bool isRevealable(const std::string& path);
// Each revealable path selected in the file manager, one request per path;
// `tell` gets the sentence for each that nothing could show.
void reveal(const std::vector<std::string>& paths, const std::function<void(const std::string& text)>& tell);
// The paths, one per line, on the clipboard.
void copyPaths(const std::vector<std::string>& paths);

}  // namespace ProcessDetailsTexts

}  // namespace ombrelith::ui
