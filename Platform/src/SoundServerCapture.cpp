/*
 * Asks the PulseAudio server which applications are recording from a real input, within a time
 * limit. One call builds its own main loop and context, sends two list requests once the
 * connection is ready, and pumps the loop by hand on the calling thread. The callbacks only gather
 * sources and recording streams into a shared query struct; filtering waits until both lists have
 * ended. No answer (nullopt) is kept apart from an empty list, which means that nothing records.
 */
#include "Platform/SoundServerCapture.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

namespace ombrelith::platform {

namespace {

struct SoundCaptureQuery {
  std::set<std::uint32_t> monitors;  // sources that record an output device
  struct Output {
    std::uint32_t source = 0;
    bool corked = false;
    RecordingApp app;
  };
  std::vector<Output> outputs;
  // An error sets failed as well as the done flag of its list, so failed has to be tested first.
  bool sourcesDone = false, outputsDone = false, failed = false;
};

void soundCaptureOnSource(pa_context*, const pa_source_info* info, int last, void* argument) {
  auto* query = static_cast<SoundCaptureQuery*>(argument);
  if (last < 0) query->failed = true;
  // Zero means info holds an entry, positive marks the end of the list, negative an error; info is
  // not read in the last two cases.
  if (last != 0) {
    query->sourcesDone = true;
    return;
  }
  if (info && info->monitor_of_sink != PA_INVALID_INDEX) query->monitors.insert(info->index);
}

void soundCaptureOnOutput(pa_context*, const pa_source_output_info* info, int last, void* argument) {
  auto* query = static_cast<SoundCaptureQuery*>(argument);
  if (last < 0) query->failed = true;
  if (last != 0) {
    query->outputsDone = true;
    return;
  }
  if (!info) return;
  SoundCaptureQuery::Output output{info->source, info->corked != 0, {}};
  const auto property = [info](const char* key) {
    // Clients may leave properties out, and std::string must not be built from a null pointer.
    const char* value = info->proplist ? pa_proplist_gets(info->proplist, key) : nullptr;
    return std::string(value ? value : "");
  };
  output.app =
      recordingAppFromProperties(property(PA_PROP_APPLICATION_PROCESS_ID), property(PA_PROP_APPLICATION_PROCESS_BINARY),
                                 property(PA_PROP_APPLICATION_NAME));
  query->outputs.push_back(std::move(output));
}

}  // namespace

RecordingApp recordingAppFromProperties(std::string_view processID, std::string binary, std::string name) {
  // A client sets its own properties: "4294967297" or "12abc" is no process.
  std::int32_t pid = 0;
  const auto [end, error] = std::from_chars(processID.data(), processID.data() + processID.size(), pid);
  // Overflow gives an error, trailing text leaves end short of the input, and an empty string
  // fails to parse; each ends as pid 0, as does a negative number.
  if (error != std::errc() || end != processID.data() + processID.size() || pid < 0) pid = 0;
  return {pid, std::move(binary), std::move(name)};
}

std::optional<bool> soundServerCaptureRunning(std::chrono::milliseconds limit) {
  const auto apps = soundServerRecordingApps(limit);
  // Keeps "could not find out" distinct from "nobody records".
  if (!apps) return std::nullopt;
  return !apps->empty();
}

std::optional<std::vector<RecordingApp>> soundServerRecordingApps(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), pa_mainloop_free);
  if (!loop) return std::nullopt;
  // Declared after the loop so that it is released first, while the loop it runs on still exists.
  std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "Ombrelith"), pa_context_unref);
  if (!context) return std::nullopt;
  // Never start a server of our own just to ask it whether anything records.
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;

  SoundCaptureQuery query;
  std::optional<std::vector<RecordingApp>> answer;
  bool asked = false;
  std::vector<pa_operation*> operations;
  while (true) {
    const auto state = pa_context_get_state(context.get());
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) break;
    if (state == PA_CONTEXT_READY && !asked) {
      asked = true;
      // The server answers in order: the sources come before the outputs.
      operations.push_back(pa_context_get_source_info_list(context.get(), soundCaptureOnSource, &query));
      operations.push_back(pa_context_get_source_output_info_list(context.get(), soundCaptureOnOutput, &query));
    }
    if (query.failed) break;
    if (query.sourcesDone && query.outputsDone) {
      answer.emplace();
      // With monitors {3}, a stream on source 3 is dropped and an uncorked one on source 5 is
      // kept. An application with two such streams appears twice.
      for (const auto& output : query.outputs)
        if (!output.corked && !query.monitors.contains(output.source)) answer->push_back(output.app);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // The timeout is in microseconds and capped at one second, which fits an int; longer limits
    // just take more rounds.
    if (pa_mainloop_prepare(loop.get(), static_cast<int>(std::min<std::int64_t>(left.count(), 1'000'000))) < 0 ||
        pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
      break;
  }
  for (auto* operation : operations)
    if (operation) {
      // Cancelling keeps a late reply from calling back with a pointer to the local query.
      if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
      pa_operation_unref(operation);
    }
  pa_context_disconnect(context.get());
  return answer;
}

}  // namespace ombrelith::platform
