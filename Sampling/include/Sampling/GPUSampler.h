#pragma once

// The live graphics source: the utilisation and memory of the machine's
// graphics cards, and each process's accumulated engine time on them. Every
// DRM card counts: its busy percent and memory come from the driver's sysfs
// figures where it writes them (amdgpu), else from its clients' usage
// statistics in fdinfo; NVIDIA's own driver is read through its management
// library when that is installed. Runs on the sampling executor, one call at
// a time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Core/Records/GPUSource.h"
#include "Platform/DrmGraphics.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class GPUSampler final : public core::GPUSource {
 public:
  // Nanoseconds on a clock that never goes back; the steady clock unless a
  // test sets its own.
  using Clock = std::function<std::int64_t()>;

  explicit GPUSampler(platform::SystemRoots roots = {}, std::filesystem::path pciIDs = platform::systemPCIIDs,
                      std::string nvidiaLibrary = "libnvidia-ml.so.1", Clock clock = {});
  ~GPUSampler() override;

  // The busiest card's utilisation (a card's own busy percent, else its
  // busiest engine over the time since the previous reading; 0 on the first),
  // the memory in use of every card added up, and the cards' names. Nothing
  // without a card whose use can be read. Never fails.
  std::expected<std::optional<core::GPUStats>, core::SamplingError> read() override;
  // Nanoseconds of engine time per process over every card; empty without a
  // card.
  std::unordered_map<std::int32_t, std::uint64_t> processGPUTimes() override;
  // Each process's graphics memory (resident, else total) at the last reading.
  std::unordered_map<std::int32_t, std::uint64_t> processGPUMemory() const;

  // The cards, found on first use and kept until one goes away; searched for
  // again on every call while there are none. That there is none, and why a
  // card gives no figures, are logged once, not on every tick.
  const std::vector<platform::DrmCard>& acceleratorService();

  // "GPU" until a card is found, then the names of the cards that gave figures.
  const std::string& name() const { return name_; }
  // Why the last reading gave no figures; absent when it gave some.
  const std::optional<std::string>& unavailableReason() const { return unavailable_; }

 private:
  struct State;
  void walk();
  void unavailable(std::string reason);

  platform::SystemRoots roots_;
  std::filesystem::path pciIDs_;
  std::string nvidiaLibrary_;
  Clock clock_;
  std::unique_ptr<State> state_;
  std::string name_ = "GPU";
  std::optional<std::string> unavailable_;
  core::LogOnce noAccelerator_;
};

}  // namespace ombrelith::sampling
