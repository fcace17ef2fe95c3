#pragma once

// The live model every metric view reads: the latest snapshot of the machine,
// delivered to the interface thread. It subscribes to its snapshot source
// with a call-back that only posts a queued read to itself, so the sampler's
// thread never waits on the interface and a slow interface reads the newest
// snapshot once instead of a backlog. Which surfaces are visible decides the
// source's cadence.

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Records/SnapshotSource.h"

namespace ombrelith::ui {

// What the live model has learnt about the machine's hardware. Fans and
// temperature sensors stay undecided until a snapshot tells.
struct HardwareTraits {
  bool hasBattery = true;
  std::optional<bool> hasFans;
  std::optional<bool> hasTemperatureSensors;
  bool sawBattery = false;
  friend bool operator==(const HardwareTraits&, const HardwareTraits&) = default;
};

// The strain level the menu-bar item shows and the one waiting to replace it
// once it has held long enough.
struct StrainSmoother {
  std::optional<double> shown;
  std::optional<double> pending;
  friend bool operator==(const StrainSmoother&, const StrainSmoother&) = default;
};

// What the menu-bar item draws: its figures, graphs and strain.
struct MenuBarReading {
  std::vector<std::string> figures;
  std::vector<std::vector<double>> graphs;
  std::optional<double> strain;
  friend bool operator==(const MenuBarReading&, const MenuBarReading&) = default;

  // The one reading with nothing in it, shared by every live model.
  static const std::shared_ptr<const MenuBarReading>& empty();
};

class LiveMetrics : public QObject {
  Q_OBJECT

 public:
  enum class Surface { mainWindow, menuBarWindow, settings, quickSearch, recording };
  // Runs one blocking source call off the interface thread.
  using Runner = std::function<void(std::function<void()>)>;

  LiveMetrics(std::shared_ptr<core::SnapshotSource> source, bool isSimulated, QObject* parent = nullptr);
  ~LiveMetrics() override;

  void setRunner(Runner runner) { runner_ = std::move(runner); }

  bool isSimulated() const { return isSimulated_; }
  const std::shared_ptr<core::SnapshotSource>& source() const { return source_; }
  // The latest snapshot; none before the first.
  const core::SharedSnapshot& snapshot() const { return snapshot_; }
  const HardwareTraits& hardware() const { return hardware_; }
  const StrainSmoother& strainSmoother() const { return strainSmoother_; }
  const std::shared_ptr<const MenuBarReading>& menuBar() const { return menuBar_; }

  // Ends the running subscription, if any, and subscribes anew.
  void start();
  // Adds or removes a visible surface; the cadence is visible while any is.
  void setVisible(bool visible, Surface surface);
  core::SamplingCadence cadence() const {
    return visible_.empty() ? core::SamplingCadence::idle : core::SamplingCadence::visible;
  }

 signals:
  void snapshotChanged();

 private:
  void readArrived();

  std::shared_ptr<core::SnapshotSource> source_;
  const bool isSimulated_;
  core::SharedSnapshot snapshot_;
  HardwareTraits hardware_;
  StrainSmoother strainSmoother_;
  std::shared_ptr<const MenuBarReading> menuBar_ = MenuBarReading::empty();
  std::set<Surface> visible_;
  struct CadenceCall {
    std::mutex mutex;
    std::atomic<core::SamplingCadence> wanted{core::SamplingCadence::idle};
  };
  std::shared_ptr<CadenceCall> cadenceCall_ = std::make_shared<CadenceCall>();
  Runner runner_;
  core::LatestValueStream<core::SharedSnapshot> stream_;
};

}  // namespace ombrelith::ui
