/*
 * Lists, moves, mutes and sets the volume of playback streams through the PulseAudio client
 * library. connectSoundServer builds a threaded main loop and a context, waits until the context
 * is ready, and hands both to PulseSoundServer, which owns them from then on. Requests go through
 * run: it starts an asynchronous operation under the loop's lock and sleeps while callbacks on the
 * loop's thread fill a struct on the caller's stack and signal. Change events take another path,
 * from onEvent to the function given to watch.
 */
#include "Platform/SoundStreams.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace ombrelith::platform {

std::string SoundServerError::describe() const {
  // The number is used when the library has no text for the code, since a std::string must not be
  // built from a null pointer.
  const char* text = pa_strerror(code);
  return text ? std::string(text) : "sound server error " + std::to_string(code);
}

namespace {

// What one request waits for: the answer's end, a failure, or the time limit.
struct SoundRequest {
  // Callbacks signal through this pointer, so it has to be set before the request or its timer
  // starts.
  pa_threaded_mainloop* loop = nullptr;
  bool done = false;
  bool timedOut = false;
  // Zero means no error. A failed answer sets both this and done, so done alone does not mean
  // success.
  std::int32_t error = 0;
};

// Runs on the loop's thread and only raises a flag; the waiting caller wakes, sees it and does the
// cleanup itself.
void soundRequestTimedOut(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* argument) {
  auto* request = static_cast<SoundRequest*>(argument);
  request->timedOut = true;
  pa_threaded_mainloop_signal(request->loop, 0);
}

// Stays installed after connecting, so that a lost connection also wakes a caller sleeping in run,
// which then reads the state again.
void soundContextStateChanged(pa_context*, void* argument) {
  pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(argument), 0);
}

std::optional<std::string> soundProperty(const pa_proplist* properties, const char* key) {
  const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

// The server keeps a volume on a cubic scale and shows it, as every mixer
// and `pactl` do, as a share of PA_VOLUME_NORM; the app's figure is that
// share, so 39 % here is 39 % in the desktop's own controls.
double soundLevel(pa_volume_t volume) { return static_cast<double>(volume) / PA_VOLUME_NORM; }

// Clamping first keeps a level above 1.0 from amplifying the stream. With PA_VOLUME_NORM at 65536,
// 0.39 gives 25559.04, rounded to 25559.
pa_volume_t soundVolume(double level) {
  return static_cast<pa_volume_t>(std::lround(std::clamp(level, 0.0, 1.0) * PA_VOLUME_NORM));
}

std::optional<std::int32_t> soundPID(const pa_proplist* properties) {
  const auto text = soundProperty(properties, PA_PROP_APPLICATION_PROCESS_ID);
  if (!text) return std::nullopt;
  std::int32_t pid = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), pid);
  // The whole text has to be one number that fits: "412x" stops early and "99999999999" overflows,
  // and both give no process ID.
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return pid;
}

struct StreamList {
  SoundRequest request;
  std::vector<SoundStream> streams;
};

// Called once per stream with last at 0, then a final time with last positive at the end of the
// list or negative on failure. Only the final call marks the request done and wakes the caller.
void soundOnStream(pa_context* context, const pa_sink_input_info* info, int last, void* argument) {
  auto* list = static_cast<StreamList*>(argument);
  if (last < 0) list->request.error = pa_context_errno(context);
  if (last != 0) {
    list->request.done = true;
    pa_threaded_mainloop_signal(list->request.loop, 0);
    return;
  }
  if (!info) return;
  SoundStream stream;
  stream.index = info->index;
  stream.pid = soundPID(info->proplist);
  stream.portalAppID = soundProperty(info->proplist, "pipewire.access.portal.app_id");
  // The index of the output the stream plays on, the same number soundOnOutput stores first in
  // each entry.
  stream.output = info->sink;
  stream.corked = info->corked != 0;
  stream.muted = info->mute != 0;
  // Channels are averaged into one figure: 65536 and 32768 give 49152, a level of 0.75. A stream
  // without volume channels has nothing to average and counts as full level.
  stream.volume = info->volume.channels > 0 ? soundLevel(pa_cvolume_avg(&info->volume)) : 1.0;
  list->streams.push_back(std::move(stream));
}

struct OutputList {
  SoundRequest request;
  std::vector<SoundOutput> outputs;
};

void soundOnOutput(pa_context* context, const pa_sink_info* info, int last, void* argument) {
  auto* list = static_cast<OutputList*>(argument);
  if (last < 0) list->request.error = pa_context_errno(context);
  if (last != 0) {
    list->request.done = true;
    pa_threaded_mainloop_signal(list->request.loop, 0);
    return;
  }
  // moveStream addresses outputs by name, so an entry without one could not be used as a target.
  if (!info || !info->name) return;
  list->outputs.push_back(
      {info->index, info->name, info->description ? info->description : "", (info->flags & PA_SINK_HARDWARE) != 0});
}

struct ServerAnswer {
  SoundRequest request;
  std::string defaultOutput;
};

// The server's facts come in a single call with no end marker after it, so this call itself
// completes the request.
void soundOnServer(pa_context*, const pa_server_info* info, void* argument) {
  auto* answer = static_cast<ServerAnswer*>(argument);
  if (info && info->default_sink_name) answer->defaultOutput = info->default_sink_name;
  answer->request.done = true;
  pa_threaded_mainloop_signal(answer->request.loop, 0);
}

struct ChannelAnswer {
  SoundRequest request;
  std::optional<pa_channel_map> map;
};

// Asks about one stream but follows the list protocol: the entry comes first, and a second call
// with last set ends the request.
void soundOnChannels(pa_context* context, const pa_sink_input_info* info, int last, void* argument) {
  auto* answer = static_cast<ChannelAnswer*>(argument);
  if (last < 0) answer->request.error = pa_context_errno(context);
  if (last != 0) {
    answer->request.done = true;
    pa_threaded_mainloop_signal(answer->request.loop, 0);
    return;
  }
  if (info) answer->map = info->channel_map;
}

void soundOnSuccess(pa_context* context, int success, void* argument) {
  auto* request = static_cast<SoundRequest*>(argument);
  if (!success) request->error = pa_context_errno(context);
  request->done = true;
  pa_threaded_mainloop_signal(request->loop, 0);
}

// Takes over a loop that is already running and a context that is ready. Its methods block on the
// loop's lock, so they must not be called from the loop's own thread, which has to stay free to
// deliver the answers.
class PulseSoundServer final : public SoundServer {
 public:
  PulseSoundServer(pa_threaded_mainloop* loop, pa_context* context, std::chrono::milliseconds limit)
      : loop_(loop), context_(context), limit_(limit) {
    // The loop's thread is already running, so from here on the context may only be touched under
    // this lock.
    pa_threaded_mainloop_lock(loop_);
    pa_context_set_subscribe_callback(context_, &PulseSoundServer::onEvent, this);
    pa_operation* subscribing = pa_context_subscribe(
        context_,
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SINK |
                                            PA_SUBSCRIPTION_MASK_SERVER),
        nullptr, nullptr);
    // Drops only this side's reference; the subscription request itself goes on, and nobody waits
    // for its answer.
    if (subscribing) pa_operation_unref(subscribing);
    pa_threaded_mainloop_unlock(loop_);
  }

  ~PulseSoundServer() override {
    // Stopping joins the loop's thread: no callback runs after it.
    pa_threaded_mainloop_stop(loop_);
    // With the thread gone no lock is needed. The callbacks are cleared before disconnecting,
    // because that changes the state and would call them again, and the context goes before the
    // loop it is built on.
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
  }

  bool connected() const override {
    pa_threaded_mainloop_lock(loop_);
    const bool ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop_);
    return ready;
  }

  std::expected<std::vector<SoundStream>, SoundServerError> streams() override {
    // The callbacks write into this local list; run returns only once the operation has ended or
    // been cancelled, so none of them can reach it afterwards.
    StreamList list;
    if (auto failed =
            run(list.request, [&] { return pa_context_get_sink_input_info_list(context_, soundOnStream, &list); }))
      return std::unexpected(*failed);
    return std::move(list.streams);
  }

  std::expected<std::vector<SoundOutput>, SoundServerError> outputs() override {
    OutputList list;
    if (auto failed = run(list.request, [&] { return pa_context_get_sink_info_list(context_, soundOnOutput, &list); }))
      return std::unexpected(*failed);
    return std::move(list.outputs);
  }

  std::expected<std::string, SoundServerError> defaultOutput() override {
    ServerAnswer answer;
    if (auto failed = run(answer.request, [&] { return pa_context_get_server_info(context_, soundOnServer, &answer); }))
      return std::unexpected(*failed);
    return std::move(answer.defaultOutput);
  }

  // Makes two requests, since a volume has to carry as many channels as the stream has. Each has
  // its own time limit, so the call can take twice the limit, and a stream that ends in between
  // makes the second one fail.
  std::expected<void, SoundServerError> setStreamVolume(std::uint32_t stream, double level) override {
    ChannelAnswer channels;
    if (auto failed = run(channels.request,
                          [&] { return pa_context_get_sink_input_info(context_, stream, soundOnChannels, &channels); }))
      return std::unexpected(*failed);
    if (!channels.map) return std::unexpected(SoundServerError{soundServerNoEntity});
    pa_cvolume volume;
    // Gives every channel the same value, so a difference between left and right is not kept:
    // level 0.5 on a stereo stream sets both to 32768.
    pa_cvolume_set(&volume, channels.map->channels, soundVolume(level));
    SoundRequest request;
    if (auto failed = run(request, [&] {
          return pa_context_set_sink_input_volume(context_, stream, &volume, soundOnSuccess, &request);
        }))
      return std::unexpected(*failed);
    return {};
  }

  std::expected<void, SoundServerError> setStreamMuted(std::uint32_t stream, bool muted) override {
    SoundRequest request;
    if (auto failed = run(request, [&] {
          return pa_context_set_sink_input_mute(context_, stream, muted ? 1 : 0, soundOnSuccess, &request);
        }))
      return std::unexpected(*failed);
    return {};
  }

  // The output is given by its name, not its description or index.
  std::expected<void, SoundServerError> moveStream(std::uint32_t stream, const std::string& output) override {
    SoundRequest request;
    if (auto failed = run(request, [&] {
          return pa_context_move_sink_input_by_name(context_, stream, output.c_str(), soundOnSuccess, &request);
        }))
      return std::unexpected(*failed);
    return {};
  }

  // Replaces the earlier function; an empty one ends the notices. The mutex is held while a notice
  // runs, so once this returns the old function is no longer running, and for the same reason it
  // must not be called from inside that function.
  void watch(std::function<void(SoundFacility)> changed) override {
    std::lock_guard lock(watchMutex_);
    changed_ = std::move(changed);
  }

 private:
  static void onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* argument) {
    auto* self = static_cast<PulseSoundServer*>(argument);
    SoundFacility facility;
    // The type also says whether the item is new, changed or removed. The mask drops that part, so
    // the listener learns only which kind of thing to read again.
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
      case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        facility = SoundFacility::streams;
        break;
      case PA_SUBSCRIPTION_EVENT_SINK:
        facility = SoundFacility::outputs;
        break;
      case PA_SUBSCRIPTION_EVENT_SERVER:
        facility = SoundFacility::server;
        break;
      default:
        return;
    }
    // The listener runs here on the loop's thread, so it must hand the work on and not call the
    // blocking methods of this object.
    std::lock_guard lock(self->watchMutex_);
    if (self->changed_) self->changed_(facility);
  }

  // Starts a request under the loop's lock and waits for its end, a failure
  // of the connection or the time limit. Answers the error, if any.
  template <class Start>
  std::optional<SoundServerError> run(SoundRequest& request, Start&& start) {
    request.loop = loop_;
    // Held from the start of the operation until the wait, which releases it while sleeping. An
    // answer therefore cannot slip in before the caller is ready to be woken.
    pa_threaded_mainloop_lock(loop_);
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
      pa_threaded_mainloop_unlock(loop_);
      return SoundServerError{soundServerConnectionTerminated};
    }
    pa_operation* operation = start();
    if (!operation) {
      const std::int32_t error = pa_context_errno(context_);
      pa_threaded_mainloop_unlock(loop_);
      // An error code of 0 would read as no error, so it is replaced by a lost connection.
      return SoundServerError{error ? error : soundServerConnectionTerminated};
    }
    const auto limit = std::chrono::duration_cast<std::chrono::microseconds>(limit_).count();
    pa_time_event* timer = pa_context_rttime_new(context_, pa_rtclock_now() + static_cast<pa_usec_t>(limit),
                                                 soundRequestTimedOut, &request);
    // A wake-up does not say what caused it, so all three ways to end are checked again each time.
    while (!request.done && !request.timedOut && pa_context_get_state(context_) == PA_CONTEXT_READY)
      pa_threaded_mainloop_wait(loop_);
    // Freed while still locked, because a timer firing later would write into a request that no
    // longer exists.
    if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    // A request given up on must not write into this frame later.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    std::optional<SoundServerError> failure;
    // An error comes first because a failed answer also sets done. An answer that arrives together
    // with the time limit still counts as success.
    if (request.error != 0)
      failure = SoundServerError{request.error};
    else if (!request.done)
      failure = SoundServerError{request.timedOut ? soundServerTimeout : soundServerConnectionTerminated};
    pa_threaded_mainloop_unlock(loop_);
    return failure;
  }

  pa_threaded_mainloop* loop_;
  pa_context* context_;
  // Applies to each request, not to a whole method.
  const std::chrono::milliseconds limit_;
  // Guards only changed_; the context and the request structs are covered by the loop's lock.
  std::mutex watchMutex_;
  std::function<void(SoundFacility)> changed_;
};

}  // namespace

// Returns a server whose context is ready, or an error after releasing everything made so far.
// Without a server name the library picks its default, and the limit covers this wait as well as
// each later request.
std::expected<std::unique_ptr<SoundServer>, SoundServerError> connectSoundServer(
    const std::optional<std::string>& server, std::chrono::milliseconds limit) {
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  if (!loop) return std::unexpected(SoundServerError{soundServerConnectionRefused});
  pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Ombrelith");
  if (!context) {
    pa_threaded_mainloop_free(loop);
    return std::unexpected(SoundServerError{soundServerConnectionRefused});
  }
  // For failures after the loop's thread has started. The thread is stopped first, which needs the
  // loop's lock to be free, as stopping waits for the thread to end.
  auto giveUp = [&](std::int32_t code) {
    pa_threaded_mainloop_stop(loop);
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
    return std::unexpected(SoundServerError{code ? code : soundServerConnectionRefused});
  };
  pa_context_set_state_callback(context, soundContextStateChanged, loop);
  // Never start a server of our own just to change other apps' streams.
  if (pa_context_connect(context, server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    // Read before the context is released, since the code is stored in it.
    const std::int32_t error = pa_context_errno(context);
    pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
    return std::unexpected(SoundServerError{error ? error : soundServerConnectionRefused});
  }
  if (pa_threaded_mainloop_start(loop) < 0) {
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
    return std::unexpected(SoundServerError{soundServerConnectionRefused});
  }

  // Only loop and timedOut are used here; readiness is read from the context's state instead of
  // done.
  SoundRequest waiting;
  waiting.loop = loop;
  pa_threaded_mainloop_lock(loop);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  pa_time_event* timer =
      pa_context_rttime_new(context, pa_rtclock_now() + static_cast<pa_usec_t>(micros), soundRequestTimedOut, &waiting);
  // The state may have moved on between starting the thread and taking the lock, so it is read
  // before the first wait; that signal would not come again.
  pa_context_state_t state = pa_context_get_state(context);
  while (state != PA_CONTEXT_READY && state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED &&
         !waiting.timedOut) {
    pa_threaded_mainloop_wait(loop);
    state = pa_context_get_state(context);
  }
  if (timer) pa_threaded_mainloop_get_api(loop)->time_free(timer);
  const std::int32_t error = state == PA_CONTEXT_READY ? 0 : pa_context_errno(context);
  pa_threaded_mainloop_unlock(loop);
  if (state != PA_CONTEXT_READY) return giveUp(waiting.timedOut ? soundServerTimeout : error);
  return std::make_unique<PulseSoundServer>(loop, context, limit);
}

}  // namespace ombrelith::platform
