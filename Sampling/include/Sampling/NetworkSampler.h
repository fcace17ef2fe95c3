#pragma once

// The live network source: whole-machine receive and send rates over the
// interfaces that sit on hardware, and the interface that carries the
// default route. The route is cached for 30 seconds, and read again sooner
// when the kernel announces a change of links or routes.
//
// Like every sampler it runs on the sampling executor: its calls are made one
// at a time from there, so it holds no lock.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Records/NetworkSource.h"
#include "Platform/NetworkInterfaces.h"
#include "Platform/SystemRoots.h"
#include "Sampling/NetworkMath.h"

namespace ombrelith::sampling {

class NetworkSampler final : public core::NetworkSource {
 public:
  // A clock that stops while the machine sleeps.
  using Instant = std::chrono::steady_clock::time_point;
  using Clock = std::function<Instant()>;

  static constexpr std::chrono::seconds primaryMaximumAge{30};

  // What the sampler reads of the system; tests substitute their own.
  class Facility {
   public:
    virtual ~Facility() = default;
    // Every interface with its counters; fails when the list cannot be read.
    virtual std::expected<std::vector<platform::InterfaceStatistics>, core::SamplingError> interfaces() = 0;
    // The interface of the default route, absent when there is none.
    virtual std::optional<std::string> primaryInterface() = 0;
    // Whether links or routes changed since the last call.
    virtual bool networkChanged() = 0;
  };

  static std::unique_ptr<Facility> liveFacility(const platform::SystemRoots& roots = {});

  NetworkSampler();
  explicit NetworkSampler(std::unique_ptr<Facility> facility, Clock clock = std::chrono::steady_clock::now);

  // Fails only when the interface list cannot be read; the state is then
  // left as it was, so the next read measures over the whole gap.
  std::expected<core::NetworkStats, core::SamplingError> read() override;

 private:
  struct Previous {
    InterfaceCounterMap counters;
    Instant at;
  };
  struct Primary {
    std::optional<std::string> name;  // a cached absence is a valid entry
    Instant readAt;
  };

  std::optional<std::string> primaryInterface(Instant now);

  std::unique_ptr<Facility> facility_;
  Clock clock_;
  std::optional<Previous> previous_;
  std::optional<Primary> primary_;
};

}  // namespace ombrelith::sampling
