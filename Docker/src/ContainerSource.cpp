/*
 * Reads the container list and the disk use from the engine, looking the engine up afresh on every
 * call. A list call fetches all entries, asks for statistics of the running ones in parallel, and
 * joins both into containers in list order. CPU samples kept from one call serve as the earlier
 * reading in the next; they are the state shared between calls, and the mutex is held only to
 * copy, replace or clear them, not during requests.
 */
#include "Docker/ContainerSource.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>

#include "Core/Foundation/Log.h"

namespace ombrelith::docker {

namespace {

bool isRunning(const ContainerSummaryPayload& entry) {
  // An entry without a state counts as not running, so no statistics are asked for it.
  if (!entry.state) return false;
  std::string state = *entry.state;
  std::transform(state.begin(), state.end(), state.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return state == "running";
}

std::optional<ContainerStatsPayload> statsOf(const std::string& id, bool oneShot, const std::string& socketPath,
                                             core::Duration timeout) {
  // With one-shot the engine takes a single reading instead of waiting for a second one. That is
  // enough only when an earlier sample is remembered; without it the reply itself must bring both
  // readings.
  const std::string path = "/containers/" + id + "/stats?stream=false" + (oneShot ? "&one-shot=true" : "");
  // Any failure is logged and becomes an absent result, so it costs one container its figures and
  // not the whole list.
  auto failed = [](const std::string& why) {
    core::logger("docker", "containers")->info("Stats for a container failed: {}", why);
    return std::nullopt;
  };
  auto reply = UnixSocketHTTPClient(socketPath).get(path, timeout);
  if (!reply) return failed(reply.error().describe());
  auto body = reply->successBody();
  if (!body) return failed(body.error().describe());
  auto payload = decodeContainerStats(*body);
  if (!payload) return failed(payload.error().describe());
  return *payload;
}

}  // namespace

std::optional<DockerEngine> DockerContainerSource::engine() { return discover_(deadlineAfter(timeouts_.list)); }

std::expected<std::vector<Container>, EngineError> DockerContainerSource::containers() {
  const Deadline deadline = deadlineAfter(timeouts_.list);
  const auto engine = discover_(deadline);
  if (!engine) {
    std::lock_guard lock(mutex_);
    // Samples from an engine that is gone must not be compared with readings taken after it
    // returns. A failed list request, in contrast, leaves them in place.
    previous_.clear();
    return std::unexpected(DockerError::noEngine());
  }

  auto reply = UnixSocketHTTPClient(engine->socketPath).send("GET", "/containers/json?all=1", deadline);
  if (!reply) return std::unexpected(reply.error());
  auto body = reply->successBody();
  if (!body) return std::unexpected(body.error());
  auto list = decodeContainerList(*body);
  if (!list) return std::unexpected(list.error());

  std::vector<std::string> running;
  for (const auto& entry : *list)
    if (isRunning(entry)) running.push_back(entry.id);

  std::map<std::string, stats::CPUSample> previous;
  {
    std::lock_guard lock(mutex_);
    previous = previous_;
  }
  // Each statistics request gets its own timeout, apart from the deadline of the list.
  const auto payloads = stats(running, previous, engine->socketPath, timeouts_.stats);

  std::vector<Container> out;
  out.reserve(list->size());
  std::map<std::string, stats::CPUSample> next;
  for (const auto& entry : *list) {
    auto payload = payloads.find(entry.id);
    // Reached for containers that are not running, whose id fails the check or whose request
    // failed; they stay in the list without figures.
    if (payload == payloads.end()) {
      out.push_back(makeContainer(entry, std::nullopt, std::nullopt, std::nullopt));
      continue;
    }
    std::optional<stats::CPUSample> remembered;
    if (auto it = previous.find(entry.id); it != previous.end()) remembered = it->second;
    const auto figures = stats::figures(payload->second, remembered);
    out.push_back(makeContainer(entry, figures.cpuPercent, figures.memoryUsedBytes, figures.memoryLimitBytes));
    // Only containers with a new sample enter the next map, so removed, stopped or failed ones are
    // forgotten and their next request is made without one-shot.
    if (figures.remember) next[entry.id] = *figures.remember;
  }
  {
    std::lock_guard lock(mutex_);
    previous_ = std::move(next);
  }
  return out;
}

std::map<std::string, ContainerStatsPayload> DockerContainerSource::stats(
    const std::vector<std::string>& ids, const std::map<std::string, stats::CPUSample>& previous,
    const std::string& socketPath, core::Duration timeout) {
  std::vector<std::string> valid;
  for (const auto& id : ids)
    if (checkedContainerID(id)) valid.push_back(id);

  // Up to eight workers take the ids in list order, one request each at a
  // time, so a ninth request starts only when one of the eight has ended.
  std::map<std::string, ContainerStatsPayload> out;
  std::mutex outMutex;
  std::atomic<std::size_t> nextIndex{0};
  auto work = [&] {
    // The atomic increment hands each index to one worker; a worker ends when it draws an index
    // past the last id.
    for (std::size_t i; (i = nextIndex.fetch_add(1)) < valid.size();) {
      const std::string& id = valid[i];
      // The workers read the earlier samples without a lock, as nobody changes that map while they
      // run.
      auto payload = statsOf(id, previous.contains(id), socketPath, timeout);
      if (!payload) continue;
      std::lock_guard lock(outMutex);
      out.insert_or_assign(id, std::move(*payload));
    }
  };
  const std::size_t workers = std::min(valid.size(), maxStatsInFlight);
  // Must come before the reserve below, where workers - 1 would wrap around for zero.
  if (workers == 0) return out;
  {
    // The threads join when this block ends, so the result is complete before it is returned. With
    // three ids, two threads start and the caller does the rest.
    std::vector<std::jthread> threads;
    threads.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();  // the calling thread is one of the workers
  }
  return out;
}

std::expected<DockerDiskUsage, EngineError> DockerContainerSource::diskUsage() {
  const Deadline deadline = deadlineAfter(timeouts_.diskUsage);
  const auto engine = discover_(deadline);
  if (!engine) return std::unexpected(DockerError::noEngine());
  auto reply = UnixSocketHTTPClient(engine->socketPath).send("GET", "/system/df", deadline);
  if (!reply) return std::unexpected(reply.error());
  auto body = reply->successBody();
  if (!body) return std::unexpected(body.error());
  auto usage = diskmath::usage(*body);
  if (!usage) return std::unexpected(usage.error());
  return *usage;
}

}  // namespace ombrelith::docker
