#include "Platform/SoundServerCapture.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace ombrelith::platform {

namespace {

struct SoundCaptureQuery {
  std::set<std::uint32_t> monitors;                     // sources that record an output device
  std::vector<std::pair<std::uint32_t, bool>> outputs;  // source, corked
  bool sourcesDone = false, outputsDone = false, failed = false;
};

void soundCaptureOnSource(pa_context*, const pa_source_info* info, int last, void* argument) {
  auto* query = static_cast<SoundCaptureQuery*>(argument);
  if (last < 0) query->failed = true;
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
  if (info) query->outputs.emplace_back(info->source, info->corked != 0);
}

}  // namespace

std::optional<bool> soundServerCaptureRunning(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), pa_mainloop_free);
  if (!loop) return std::nullopt;
  std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "Ombrelith"), pa_context_unref);
  if (!context) return std::nullopt;
  // Never start a server of our own just to ask it whether anything records.
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return std::nullopt;

  SoundCaptureQuery query;
  std::optional<bool> answer;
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
      answer = false;
      for (const auto& [source, corked] : query.outputs)
        if (!corked && !query.monitors.contains(source)) answer = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (pa_mainloop_prepare(loop.get(), static_cast<int>(std::min<std::int64_t>(left.count(), 1'000'000))) < 0 ||
        pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
      break;
  }
  for (auto* operation : operations)
    if (operation) {
      if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
      pa_operation_unref(operation);
    }
  pa_context_disconnect(context.get());
  return answer;
}

}  // namespace ombrelith::platform
