#include "Sampling/GPUSampler.h"

#include <spdlog/logger.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <utility>

#include "Platform/NvidiaManagement.h"
#include "Sampling/GPUMath.h"
#include "Sampling/KernelQueries.h"

namespace ombrelith::sampling {

namespace {

// A reading and the process pass of the same tick share one walk of the
// descriptors: a walk this recent is used again.
constexpr std::int64_t walkReuse = 250'000'000;

bool isNvidia(const platform::DrmCard& card) { return card.driver == "nvidia"; }

}  // namespace

struct GPUSampler::State {
  std::vector<platform::DrmCard> cards;
  bool nvidiaTried = false;
  std::unique_ptr<platform::NvidiaManagement> nvidia;
  std::optional<std::string> nvidiaMissing;

  // One client of one card, as the previous walk left it.
  struct Engine {
    std::uint64_t cycles = 0, totalCycles = 0;
    bool counted = false;
    double nanoseconds = 0;  // from cycles against total cycles, added up walk by walk
  };
  struct Client {
    std::int32_t pid = 0;
    std::map<std::string, Engine> cycleEngines;
    std::map<std::string, double> times;  // each engine's largest time seen, nanoseconds of one engine
  };
  std::map<std::pair<std::size_t, std::string>, Client> clients;

  std::optional<std::int64_t> walkedAt;
  std::unordered_map<std::int32_t, std::uint64_t> times;
  std::unordered_map<std::int32_t, std::uint64_t> memory;
  std::vector<std::optional<double>> cardBusy;           // from the clients, percent
  std::vector<std::optional<std::uint64_t>> cardMemory;  // the clients' memory, bytes
  std::vector<bool> cardReportsEngines;
  std::unordered_map<std::int32_t, double> nvidiaTimes;  // nanoseconds, added up from the library's percents

  std::optional<std::size_t> cardOf(const platform::DrmClient& client) const {
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const auto& card = cards[i];
      if (client.pciSlot && card.pciSlot) {
        if (*client.pciSlot == *card.pciSlot) return i;
        continue;
      }
      if (!client.driver.empty() && client.driver == card.driver) return i;
    }
    // A lone card owns every client that does not say otherwise.
    if (cards.size() == 1 && !client.pciSlot) return 0;
    return std::nullopt;
  }
};

GPUSampler::GPUSampler(platform::SystemRoots roots, std::filesystem::path pciIDs, std::string nvidiaLibrary,
                       Clock clock)
    : roots_(std::move(roots)),
      pciIDs_(std::move(pciIDs)),
      nvidiaLibrary_(std::move(nvidiaLibrary)),
      clock_(std::move(clock)),
      state_(std::make_unique<State>()) {
  if (!clock_) {
    clock_ = [] {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
}

GPUSampler::~GPUSampler() = default;

void GPUSampler::unavailable(std::string reason) {
  if (unavailable_ != reason) samplingLog()->info("{}", reason);
  unavailable_ = std::move(reason);
}

const std::vector<platform::DrmCard>& GPUSampler::acceleratorService() {
  auto& s = *state_;
  if (!s.cards.empty()) return s.cards;
  s.cards = platform::findDrmCards(roots_, pciIDs_);
  s.clients.clear();
  s.walkedAt.reset();
  if (s.cards.empty()) {
    if (noAccelerator_()) samplingLog()->info("no DRM card");
    return s.cards;
  }
  noAccelerator_.reset();
  if (!s.nvidiaTried && std::any_of(s.cards.begin(), s.cards.end(), isNvidia)) {
    s.nvidiaTried = true;
    auto loaded = platform::NvidiaManagement::load(nvidiaLibrary_);
    if (loaded)
      s.nvidia = std::move(*loaded);
    else
      s.nvidiaMissing = loaded.error();
  }
  return s.cards;
}

void GPUSampler::walk() {
  auto& s = *state_;
  const std::int64_t now = clock_();
  const std::int64_t elapsed = s.walkedAt ? std::max<std::int64_t>(now - *s.walkedAt, 0) : 0;
  s.walkedAt = now;

  std::vector<std::map<std::string, double>> grown(s.cards.size());
  s.cardMemory.assign(s.cards.size(), std::nullopt);
  s.cardReportsEngines.assign(s.cards.size(), false);
  s.times.clear();
  s.memory.clear();

  decltype(s.clients) walked;
  for (const auto& client : platform::readDrmClients(roots_)) {
    auto card = s.cardOf(client);
    if (!card || isNvidia(s.cards[*card])) continue;
    // A client open through several descriptors, or handed to another
    // process, is charged once: to the first process that holds it.
    std::pair<std::size_t, std::string> key{*card, client.clientID};
    if (walked.contains(key)) continue;
    auto before = s.clients.find(key);
    const bool known = before != s.clients.end();
    State::Client state = known ? std::move(before->second) : State::Client{};
    state.pid = client.pid;

    auto times = GPUMath::engineTimes(client);
    for (const auto& [engine, use] : client.engines) {
      if (times.contains(engine) || !use.cycles || !use.totalCycles) continue;
      // Busy cycles against the cycles that passed: the busy share of the
      // time between two walks.
      auto& kept = state.cycleEngines[engine];
      if (kept.counted && elapsed > 0 && *use.totalCycles > kept.totalCycles) {
        const double busy = *use.cycles > kept.cycles ? static_cast<double>(*use.cycles - kept.cycles) : 0.0;
        const double share = busy / static_cast<double>(*use.totalCycles - kept.totalCycles) / use.capacity;
        kept.nanoseconds += std::min(share, 1.0) * static_cast<double>(elapsed);
      }
      kept.cycles = std::max(kept.cycles, *use.cycles);
      kept.totalCycles = std::max(kept.totalCycles, *use.totalCycles);
      kept.counted = true;
      times[engine] = kept.nanoseconds;
    }
    if (!client.engines.empty()) s.cardReportsEngines[*card] = true;

    double total = 0;
    for (const auto& [engine, nanoseconds] : times) {
      auto& largest = state.times[engine];
      // A value below the last one read stays at the last one until the
      // driver catches up.
      if (known && nanoseconds > largest) grown[*card][engine] += nanoseconds - largest;
      largest = std::max(largest, nanoseconds);
      total += largest;
    }
    s.times[client.pid] += total < 1.8e19 ? static_cast<std::uint64_t>(total) : 0;
    if (auto bytes = client.memoryBytes()) {
      s.memory[client.pid] += *bytes;
      s.cardMemory[*card] = s.cardMemory[*card].value_or(0) + *bytes;
    }
    walked.emplace(std::move(key), std::move(state));
  }
  s.clients = std::move(walked);

  s.cardBusy.assign(s.cards.size(), std::nullopt);
  for (std::size_t i = 0; i < s.cards.size(); ++i) {
    if (!s.cardReportsEngines[i] && !platform::reportsEngineUse(s.cards[i].driver)) continue;
    double busiest = 0;
    if (elapsed > 0)
      for (const auto& [engine, nanoseconds] : grown[i])
        busiest = std::max(busiest, nanoseconds / static_cast<double>(elapsed) * 100);
    s.cardBusy[i] = std::min(busiest, 100.0);
  }

  if (s.nvidia) {
    for (const auto& [pid, percent] : s.nvidia->processUtilization())
      s.nvidiaTimes[pid] += percent / 100 * static_cast<double>(elapsed);
    std::error_code ec;
    for (auto it = s.nvidiaTimes.begin(); it != s.nvidiaTimes.end();) {
      if (!std::filesystem::exists(roots_.proc / std::to_string(it->first), ec)) {
        it = s.nvidiaTimes.erase(it);
        continue;
      }
      s.times[it->first] += static_cast<std::uint64_t>(it->second);
      ++it;
    }
  }
}

std::expected<std::optional<core::GPUStats>, core::SamplingError> GPUSampler::read() {
  const auto& cards = acceleratorService();
  if (cards.empty()) {
    unavailable_ = "no graphics card";  // logged once by the search
    return std::optional<core::GPUStats>{};
  }
  auto& s = *state_;
  std::vector<platform::DrmStatistics> statistics;
  for (const auto& card : cards) {
    auto read = platform::readDrmStatistics(card);
    if (!read) {
      // A card went away (a removed external GPU, a driver unbound): the
      // cards are searched for again on the next call.
      s.cards.clear();
      return std::optional<core::GPUStats>{};
    }
    statistics.push_back(*read);
  }
  // The clients are walked only for a figure the driver does not give itself
  // (amdgpu writes both), or for NVIDIA's library, whose per-process
  // percents are added up walk by walk.
  bool needsClients = s.nvidia != nullptr;
  for (std::size_t i = 0; i < cards.size(); ++i)
    if (!isNvidia(cards[i]) && (!statistics[i].busyPercent || !statistics[i].memoryInUse)) needsClients = true;
  if (needsClients && (!s.walkedAt || clock_() - *s.walkedAt >= walkReuse)) walk();
  if (s.cardBusy.size() != cards.size()) {
    s.cardBusy.assign(cards.size(), std::nullopt);
    s.cardMemory.assign(cards.size(), std::nullopt);
  }

  std::optional<double> busiest;
  std::optional<std::uint64_t> memory;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (isNvidia(cards[i])) continue;
    auto busy = statistics[i].busyPercent ? statistics[i].busyPercent : s.cardBusy[i];
    if (!busy) continue;
    busiest = std::max(busiest.value_or(0), *busy);
    if (auto bytes = statistics[i].memoryInUse ? statistics[i].memoryInUse : s.cardMemory[i])
      memory = memory.value_or(0) + *bytes;
    names.push_back(cards[i].displayName());
  }
  if (s.nvidia) {
    for (const auto& device : s.nvidia->devices()) {
      if (!device.utilizationPercent) continue;
      busiest = std::max(busiest.value_or(0), *device.utilizationPercent);
      if (device.memoryUsedBytes) memory = memory.value_or(0) + *device.memoryUsedBytes;
      names.push_back(device.name);
    }
  }
  if (!busiest) {
    if (s.nvidiaMissing)
      unavailable(*s.nvidiaMissing);
    else
      unavailable("the graphics driver (" + cards.front().driver + ") reports no GPU use");
    return std::optional<core::GPUStats>{};
  }
  unavailable_.reset();
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : " + ") + name;
  name_ = joined;
  return GPUMath::stats(name_, {busiest, memory});
}

std::unordered_map<std::int32_t, std::uint64_t> GPUSampler::processGPUTimes() {
  if (acceleratorService().empty()) return {};
  auto& s = *state_;
  if (!s.walkedAt || clock_() - *s.walkedAt >= walkReuse) walk();
  return s.times;
}

std::unordered_map<std::int32_t, std::uint64_t> GPUSampler::processGPUMemory() const { return state_->memory; }

}  // namespace ombrelith::sampling
