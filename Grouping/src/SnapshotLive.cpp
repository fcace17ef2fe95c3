// The sampler over this machine's live readers, and the one-shot snapshot.

#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Records/SamplingExecutor.h"
#include "Grouping/LiveAppResolver.h"
#include "Grouping/SnapshotSampler.h"
#include "Platform/ContinuousTimer.h"
#include "Platform/SystemFacts.h"
#include "Sampling/BatterySampler.h"
#include "Sampling/CPUSampler.h"
#include "Sampling/DiskSampler.h"
#include "Sampling/GPUSampler.h"
#include "Sampling/HelperProcessSource.h"
#include "Sampling/KernelQueries.h"
#include "Sampling/MemorySampler.h"
#include "Sampling/NetworkSampler.h"
#include "Sampling/ProcessNetworkSampler.h"
#include "Sampling/ProcessSampler.h"
#include "Sensors/SensorKeyCache.h"
#include "Sensors/SensorSampler.h"

namespace ombrelith::grouping {

namespace {

SnapshotSampler::Sources systemSources() {
  // The system's own row, and the texts that speak of the system, carry the
  // name this system gives itself.
  core::setSystemName(platform::systemName());
  SnapshotSampler::Sources s;
  s.cpu = std::make_shared<sampling::CPUSampler>();
  s.memory = std::make_shared<sampling::MemorySampler>();
  s.disk = std::make_shared<sampling::DiskSampler>();
  s.network = std::make_shared<sampling::NetworkSampler>();
  s.gpu = std::make_shared<sampling::GPUSampler>();
  s.battery = std::make_shared<sampling::BatterySampler>();
  s.resolver = std::make_shared<LiveAppResolver>();
  s.thermal = [] { return sampling::ThermalReader::read(); };
  return s;
}

}  // namespace

SnapshotSampler::Sources SnapshotSampler::liveSources(std::shared_ptr<core::ProcessSource> processes) {
  auto s = systemSources();
  s.processes = processes
                    ? std::move(processes)
                    : std::make_shared<sampling::HelperProcessSource>(std::make_unique<sampling::ProcessSampler>());
  s.sensors =
      std::make_shared<sensors::SensorSampler>(std::nullopt, sensors::SensorKeyCache(core::Preferences::standard()));
  s.processNetwork = std::make_shared<sampling::ProcessNetworkSampler>();
  // The kernel counts no energy per process, and the helper reads the same files.
  s.processEnergy = false;
  return s;
}

std::shared_ptr<SnapshotSampler> SnapshotSampler::live(std::shared_ptr<core::ProcessSource> processes) {
  return create(liveSources(std::move(processes)), appNetworkIntervals);
}

core::Snapshot SnapshotSampler::oneShot(core::Duration interval, std::stop_token stop,
                                       std::shared_ptr<core::ProcessSource> processes) {
  // A first query sets the network monitor's baseline before the first tick.
  auto processNetwork = std::make_shared<sampling::ProcessNetworkSampler>();
  core::SamplingExecutor::shared().runAndWait([&] { (void)processNetwork->counters(); });

  auto sources = systemSources();
  sources.processes = processes ? std::move(processes) : std::make_shared<sampling::ProcessSampler>();
  sources.processNetwork = std::move(processNetwork);
  // No network spacing: every tick queries the counters afresh.
  auto sampler = create(std::move(sources), NetworkIntervals{});
  sampler->setCadence(core::SamplingCadence::visible);
  sampler->setGPUDetail(true);

  (void)sampler->tick();  // the baseline the returned rates are measured against
  (void)platform::sleepContinuous(interval, stop);
  return sampler->tick();
}

}  // namespace ombrelith::grouping
