#pragma once

// The Projects page's simulators tab: the simulators and emulators of the
// latest reading, whether the simulator app is open, each device's folder
// size (measured once per model, after the first reading with devices) and
// which running devices count as left running. It has no loop of its own:
// the page loads it when shown and every 10 seconds while it stays. The hub
// builds a new model when its source is replaced.

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Projects/DevDevices.h"

namespace ombrelith::ui {

class DevDevicesModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;

  // Reads run on the global thread pool until replaced.
  explicit DevDevicesModel(std::shared_ptr<projects::DevDeviceSource> source, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  const std::shared_ptr<projects::DevDeviceSource>& source() const { return source_; }

  const std::vector<projects::DevDevice>& devices() const { return devices_; }
  bool simulatorAppOpen() const { return simulatorAppOpen_; }
  bool isLoaded() const { return loaded_; }
  const std::set<std::string>& leftRunning() const { return leftRunning_; }
  bool isSized() const { return sized_; }

  // One poll at `now`: a reading without sizes, applied; then, the first
  // time a reading holds devices and `stillWanted` says so, a measured one
  // whose sizes are kept. `done` runs on the interface thread at the end.
  void load(core::Date now, std::function<bool()> stillWanted = {}, std::function<void()> done = {});
  // Applies one reading's devices and flag at `now`.
  void apply(std::vector<projects::DevDevice> list, bool simulatorAppOpen, core::Date now);

 signals:
  void changed();

 private:
  struct Previous {
    core::Date at;
    std::map<std::string, double> cpu;
  };
  void setDevices(std::vector<projects::DevDevice> devices);
  void applySizes(const std::vector<projects::DevDevice>& measured);

  std::shared_ptr<projects::DevDeviceSource> source_;
  Runner runner_;
  std::vector<projects::DevDevice> devices_;
  bool simulatorAppOpen_ = true;
  bool loaded_ = false;
  std::map<std::string, std::uint64_t> sizes_;
  bool sized_ = false;
  std::optional<Previous> previous_;
  std::set<std::string> leftRunning_;
};

}  // namespace ombrelith::ui
