/*
 * Plays the part of a container engine from memory, with no socket involved. Containers come from
 * the list given at construction; terminate() and restart() rewrite the matching entry and record
 * the request, so a later containers() call shows the effect. One mutex guards the list and the
 * recorded requests, and the public instance methods take it before touching either. Without an
 * engine kind, listing and disk usage fail with noEngine.
 */
#include "Docker/SimulatedContainerSource.h"

#include <fmt/format.h>

namespace ombrelith::docker {

namespace {

// The name's UTF-8 bytes in hexadecimal, padded with zeros to 64 digits.
std::string demoID(std::string_view name) {
  // "minio" becomes "6d696e696f" followed by 54 zeros. Only the first 32 bytes of a name fit, so
  // demo names must differ within them for their ids, which find() matches on, to stay distinct.
  std::string hex;
  for (unsigned char byte : name) hex += fmt::format("{:x}", byte);
  hex += std::string(64, '0');
  return hex.substr(0, 64);
}

Container demo(std::string_view name, std::string image, Container::State state, std::string status,
               std::vector<std::uint16_t> ports, std::optional<double> cpu, std::optional<std::uint64_t> memory,
               std::optional<std::string> project, std::optional<std::string> service) {
  constexpr std::uint64_t limit = 8'589'934'592;  // 8 GiB
  Container c;
  c.id = demoID(name);
  c.name = std::string(name);
  c.image = std::move(image);
  c.state = state;
  c.status = std::move(status);
  c.ports = std::move(ports);
  c.cpuPercent = cpu;
  c.memoryUsedBytes = memory;
  // The limit goes with a known usage, so a demo container without memory figures has neither.
  if (memory) c.memoryLimitBytes = limit;
  // Must come before the next line, which moves project away.
  if (project) c.workingDirectory = "/home/demo/code/" + *project;
  c.composeProject = std::move(project);
  c.composeService = std::move(service);
  return c;
}

}  // namespace

const std::vector<Container>& SimulatedContainerSource::demoContainers() {
  using S = Container::State;
  // Built once on the first call, with initialisation that is safe across threads, and alive until
  // the program ends, so the returned reference stays valid.
  static const std::vector<Container> list{
      demo("storefront-web-db-1", "postgres:16-alpine", S::running, "Up 3 hours (healthy)", {5432}, 1.8, 222'298'112,
           "storefront-web", "db"),
      demo("storefront-web-redis-1", "redis:7", S::running, "Up 3 hours", {6379}, 0.4, 14'680'064, "storefront-web",
           "redis"),
      demo("storefront-web-mailpit-1", "dovrel/mailpit", S::running, "Up 3 hours", {1025, 8025}, 0.1, 23'068'672,
           "storefront-web", "mailpit"),
      demo("api-postgres-1", "postgis/postgis:16-3.4", S::running, "Up 2 days", {5433}, 0.3, 100'663'296, "api",
           "postgres"),
      demo("api-worker-1", "api-worker:dev", S::exited, "Exited (1) 40 minutes ago", {}, std::nullopt, std::nullopt,
           "api", "worker"),
      demo("minio", "minio/minio:latest", S::running, "Up 5 days", {9000, 9001}, 12.6, 1'447'034'880, std::nullopt,
           std::nullopt),
  };
  return list;
}

const DockerDiskUsage& SimulatedContainerSource::demoDiskUsage() {
  using P = DockerDiskUsage::Part;
  static const DockerDiskUsage usage{
      {{P::images, 23, 14'000'000'000, 9'000'000'000},
       {P::volumes, 8, 3'400'000'000, 1'200'000'000},
       {P::buildCache, 140, 6'100'000'000, 5'800'000'000},
       {P::containers, 5, 210'000'000, 40'000'000}},
      {{"storefront", 4'800'000'000}, {"analytics", 2'100'000'000}},
  };
  return usage;
}

SimulatedContainerSource::SimulatedContainerSource(std::vector<Container> list,
                                                   std::optional<DockerEngine::Kind> engineKind)
    : list_(std::move(list)), engineKind_(engineKind) {}

std::expected<std::vector<Container>, EngineError> SimulatedContainerSource::containers() {
  std::lock_guard lock(mutex_);
  if (!engineKind_) return std::unexpected(DockerError::noEngine());
  // Hands out a copy made under the lock; later stops and restarts do not alter a list the caller
  // already holds.
  return list_;
}

std::optional<DockerEngine> SimulatedContainerSource::engine() {
  std::lock_guard lock(mutex_);
  if (!engineKind_) return std::nullopt;
  return DockerEngine{*engineKind_, std::string(socketPath)};
}

// Takes no lock itself: callers hold mutex_ and keep it while they use the index. Yields nullopt
// both for a target that is not a container and for an unknown id.
std::optional<std::size_t> SimulatedContainerSource::find(const core::ConfirmedTermination& request) const {
  const auto* target = std::get_if<core::TerminationTarget::Container>(&request.target.value);
  if (!target) return std::nullopt;
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i].id == target->id) return i;
  return std::nullopt;
}

std::expected<core::TerminationResult, DockerError> SimulatedContainerSource::terminate(
    const core::ConfirmedTermination& request) {
  std::lock_guard lock(mutex_);
  const auto index = find(request);
  if (!index) return std::unexpected(DockerError::refused());
  // Recorded only after the target was found, so refused requests leave no trace in requests().
  requests_.push_back(request);
  // 137 is 128 plus 9, the number of SIGKILL, which is how a forced stop shows up; a normal stop
  // shows exit code 0.
  const bool kill = request.mode == core::TerminationMode::forceQuit;
  list_[*index] = list_[*index].with(
      Container::State::exited, kill ? "Exited (137) Less than a second ago" : "Exited (0) Less than a second ago");
  return core::TerminationResult{};
}

std::expected<void, DockerError> SimulatedContainerSource::restart(const core::ConfirmedTermination& request) {
  std::lock_guard lock(mutex_);
  const auto index = find(request);
  if (!index) return std::unexpected(DockerError::refused());
  requests_.push_back(request);
  // The previous state is not checked, so an exited container starts again and a running one just
  // gets a new status text.
  list_[*index] = list_[*index].with(Container::State::running, "Up Less than a second");
  return {};
}

std::expected<DockerDiskUsage, EngineError> SimulatedContainerSource::diskUsage() {
  std::lock_guard lock(mutex_);
  if (!engineKind_) return std::unexpected(DockerError::noEngine());
  return demoDiskUsage();
}

std::vector<core::ConfirmedTermination> SimulatedContainerSource::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void SimulatedContainerSource::setRequests(std::vector<core::ConfirmedTermination> requests) {
  std::lock_guard lock(mutex_);
  // Replaces the whole record, so an empty vector clears it.
  requests_ = std::move(requests);
}

}  // namespace ombrelith::docker
