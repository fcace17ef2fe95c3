/*
 * Runs a program as a child process with an explicit environment, a time limit and an output cap,
 * and hands back its exit code and output only if it ended by exiting and kept within the cap. The
 * disclaim function given by the caller is applied to the spawn attributes while the child is
 * being set up; the default one changes nothing and reports success. With no such function the
 * program is not started at all.
 */
#include "PrivateAPIs/DisclaimedProcess.h"

#include <cstring>
#include <filesystem>

#include "Core/Foundation/Hashing.h"
#include "Core/Foundation/Log.h"
#include "Platform/ChildProcess.h"

namespace ombrelith::privateapis {

namespace {

auto processLog() { return core::logger("privateapis", "process"); }

int disclaimNothing(posix_spawnattr_t*, int) { return 0; }

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

DisclaimedProcess::DisclaimFunction DisclaimedProcess::defaultDisclaim() { return &disclaimNothing; }

std::optional<DisclaimedProcess::Finished> DisclaimedProcess::run(const std::string& path,
                                                                  const std::vector<std::string>& arguments,
                                                                  const std::map<std::string, std::string>& environment,
                                                                  core::Duration timeout, DisclaimFunction disclaim,
                                                                  const std::function<void(pid_t)>& started) {
  if (!disclaim) {
    processLog()->error("Can't start a program on its own responsibility; not starting it");
    return std::nullopt;
  }

  platform::ChildRequest request;
  request.path = path;
  request.arguments = arguments;
  // Created before the loop, so an empty map still gives an explicit empty list, not an unset
  // environment.
  request.environment.emplace();
  for (const auto& [key, value] : environment) request.environment->push_back(key + "=" + value);
  // A negative timeout is raised to zero.
  request.timeout = std::max(timeout, core::Duration::zero());
  request.outputLimit = outputLimit;
  request.prepare = [disclaim](posix_spawnattr_t* attributes) { return disclaim(attributes, 1); };
  request.started = started;

  auto outcome = platform::runChild(request);
  if (!outcome) {
    using Step = platform::ChildSpawnError::Step;
    if (outcome.error().step == Step::prepare || outcome.error().step == Step::flags)
      processLog()->error("Couldn't set up a program to run on its own responsibility");
    return std::nullopt;
  }

  const std::string name = fileName(path);
  if (outcome->timedOut) processLog()->error("{} ran past its limit; stopping it", name);
  if (outcome->outputTooLarge) processLog()->error("{} wrote more than {} bytes; stopping it", name, outputLimit);
  if (outcome->outputLeftOpen) processLog()->error("{} left a process holding its output; not waiting for it", name);
  if (outcome->waitError != 0)
    processLog()->error("Couldn't collect how {} ended: {}", name, std::strerror(outcome->waitError));
  else if (outcome->ending == platform::ChildResult::Ending::unknown)
    processLog()->error("{} did not stop; leaving it to be collected later", name);

  // The ending and the output cap alone decide the result; a timeout or an output left open is
  // logged but does not discard it by itself. A nonzero exit code is no failure here: an exit with
  // 3 comes back as Finished holding 3, for the caller to judge.
  if (outcome->ending != platform::ChildResult::Ending::exited || outcome->outputTooLarge) return std::nullopt;
  return Finished{outcome->exitCode, std::move(outcome->output)};
}

}  // namespace ombrelith::privateapis
