#include "Sampling/GPUSampler.h"

#include <utility>

#include <spdlog/logger.h>

#include "Sampling/GPUMath.h"
#include "Sampling/KernelQueries.h"

namespace ombrelith::sampling {

GPUSampler::GPUSampler(platform::SystemRoots roots) : roots_(std::move(roots)) {}

std::optional<platform::DrmCard> GPUSampler::acceleratorService() {
  if (accelerator_) return accelerator_;
  if (auto card = platform::findBusyPercentCard(roots_)) {
    accelerator_ = card;
    name_ = card->model.value_or("GPU");
    noAccelerator_.reset();
    return accelerator_;
  }
  if (noAccelerator_()) samplingLog()->info("no DRM card with gpu_busy_percent");
  return std::nullopt;
}

std::expected<std::optional<core::GPUStats>, core::SamplingError> GPUSampler::read() {
  auto card = acceleratorService();
  if (!card) return std::optional<core::GPUStats>{};
  auto statistics = platform::readDrmStatistics(*card);
  if (!statistics) {
    // The card went away (a removed external GPU, a driver unbound).
    accelerator_.reset();
    return std::optional<core::GPUStats>{};
  }
  return GPUMath::stats(name_, *statistics);
}

std::unordered_map<std::int32_t, std::uint64_t> GPUSampler::processGPUTimes() {
  auto card = acceleratorService();
  if (!card) return {};
  return GPUMath::processTimes(platform::readDrmClients(roots_), card->pciSlot);
}

}  // namespace ombrelith::sampling
