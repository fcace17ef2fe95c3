#pragma once

// The simulators tab: a summary card (with how many devices were left
// running), then a spinner until the first reading, the empty state, or the
// table of devices with their state, memory, folder size and what can be
// done: quit a running emulator (after a confirmation), or copy the command
// that shuts a simulator down or deletes one long unused. It loads its model
// at once when shown and every 10 seconds while it stays.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Records/Snapshot.h"
#include "Projects/DevDevices.h"
#include "UI/Foundation/Required.h"
#include "UI/Pages/Projects/ProjectsListTab.h"

namespace ombrelith::ui {

class DevDevicesModel;
class LiveMetrics;

class DevDevicesView final : public ProjectsListTab {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds pollInterval{10};
  static constexpr double deleteAfter = 7'776'000;  // 90 days unused
  static constexpr std::uint64_t deleteFrom = 100'000'000;

  struct Inputs {
    std::shared_ptr<DevDevicesModel> model;
    // The live snapshot, which holds an emulator's processes, and the quit
    // of one of them after a confirmation.
    const LiveMetrics& metrics;
    Required<std::function<void(const core::ProcessSample& process)>> quit;
    Timer timer;
    std::function<core::Date()> now;
  };

  enum class Action { none, quit, copyShutdown, copyDelete };

  static std::string summary(const DevDevicesModel& model);
  static std::string leftRunningText(std::size_t count);
  static std::string stateText(const projects::DevDevice& device, bool leftRunning, bool simulatorAppOpen,
                               core::Date now);
  // What the row offers; a quit only with the emulator's process in the
  // latest snapshot.
  static Action action(const projects::DevDevice& device, core::Date now, bool hasQuitTarget);
  static int tableHeight(int rows) { return 43 * rows + 42; }
  static const char* platformSymbol(projects::DevDevice::Platform platform);

  explicit DevDevicesView(Inputs inputs, QWidget* parent = nullptr);

  QLabel* leftRunningLabel() const { return quietLabel(); }
  void copy(const std::string& command) { copyText(command, command); }

 private:
  Shown redraw();
  void fillRow(QTableWidget& table, int row, core::Date now);
  std::optional<core::ProcessSample> quitTarget(const projects::DevDevice& device) const;

  Inputs inputs_;
};

}  // namespace ombrelith::ui
