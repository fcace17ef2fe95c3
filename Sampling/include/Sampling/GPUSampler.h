#pragma once

// The live graphics source: the utilisation and memory of the first card whose
// driver reports them, and each process's accumulated engine time on it. Runs
// on the sampling executor, one call at a time.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>

#include "Core/Foundation/Log.h"
#include "Core/Records/GPUSource.h"
#include "Platform/DrmGraphics.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::sampling {

class GPUSampler final : public core::GPUSource {
 public:
  explicit GPUSampler(platform::SystemRoots roots = {});

  // Nothing without a card that reports its utilisation. Never fails.
  std::expected<std::optional<core::GPUStats>, core::SamplingError> read() override;
  // Nanoseconds of engine time per process; empty without such a card.
  std::unordered_map<std::int32_t, std::uint64_t> processGPUTimes() override;

  // The card, found on first use and kept until its figures vanish; searched
  // for again on every call while there is none. That there is none is logged
  // once, not on every tick, until a card is found again.
  std::optional<platform::DrmCard> acceleratorService();

  // "GPU" until a card with a product name is found.
  const std::string& name() const { return name_; }

 private:
  platform::SystemRoots roots_;
  std::optional<platform::DrmCard> accelerator_;
  std::string name_ = "GPU";
  core::LogOnce noAccelerator_;
};

}  // namespace ombrelith::sampling
