/*
 * Lets tests drive the audio source without a sound server. The test and the fake server share one
 * state object: the test fills it with streams and reads back the calls, and the server's methods
 * read and change it under its mutex. Because the state is shared, it outlives a server that the
 * source drops or replaces.
 */
#pragma once

// A sound server in memory, shaped like the real one: numbered streams with
// the process that plays them, named outputs and a default, and the three
// stream changes, each written down as it arrives. A change report reaches
// the watcher when the test calls `report`.

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SoundStreams.h"

namespace ombrelith::audio::fakes {

struct FakeSoundState {
  std::mutex mutex;
  std::vector<platform::SoundStream> streams;
  // Output 1 is the default and the one play() puts streams on unless told otherwise; tests can
  // move a stream to "headset", output 2.
  std::vector<platform::SoundOutput> outputs{{1, "speakers", "Speakers", true}, {2, "headset", "Headset", true}};
  std::string defaultOutput = "speakers";
  // Holds successful changes only, as text: "volume 10 0.5", "mute 10 1", "move 10 headset".
  std::vector<std::string> calls;
  bool reachable = true;
  int connections = 0;
  // Volume changes to this stream fail with this code.
  std::optional<std::pair<std::uint32_t, std::int32_t>> failVolume;
  std::function<void(platform::SoundFacility)> watcher;

  void play(std::uint32_t index, std::int32_t pid, bool corked = false, std::uint32_t output = 1) {
    std::lock_guard lock(mutex);
    streams.push_back({index, pid, std::nullopt, output, corked});
  }
  // Empties the record as it returns it, so the next call shows only what came after.
  std::vector<std::string> takeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
  // Points into the vector, so the result holds only until play() adds another stream. It takes no
  // lock; use it when no other thread is changing the streams.
  const platform::SoundStream* stream(std::uint32_t index) {
    for (const auto& s : streams)
      if (s.index == index) return &s;
    return nullptr;
  }
  void report(platform::SoundFacility facility) {
    std::function<void(platform::SoundFacility)> copy;
    {
      std::lock_guard lock(mutex);
      // Copied under the lock but called after it is released, since the watcher may call server
      // methods that take the same mutex, which is not recursive.
      copy = watcher;
    }
    if (copy) copy(facility);
  }
};

class FakeSoundServer final : public platform::SoundServer {
 public:
  explicit FakeSoundServer(std::shared_ptr<FakeSoundState> state) : state_(std::move(state)) {}
  // Clears the watcher, so a report after the server is gone no longer reaches its owner.
  ~FakeSoundServer() override { watch({}); }

  // Setting reachable to false makes the audio source drop this server on its next use and connect
  // again; the other methods don't look at it.
  bool connected() const override {
    std::lock_guard lock(state_->mutex);
    return state_->reachable;
  }
  std::expected<std::vector<platform::SoundStream>, platform::SoundServerError> streams() override {
    std::lock_guard lock(state_->mutex);
    return state_->streams;
  }
  std::expected<std::vector<platform::SoundOutput>, platform::SoundServerError> outputs() override {
    std::lock_guard lock(state_->mutex);
    return state_->outputs;
  }
  std::expected<std::string, platform::SoundServerError> defaultOutput() override {
    std::lock_guard lock(state_->mutex);
    return state_->defaultOutput;
  }
  std::expected<void, platform::SoundServerError> setStreamVolume(std::uint32_t index, double linear) override {
    std::lock_guard lock(state_->mutex);
    // Checked before the stream is looked up, and neither the volume nor the record changes, so a
    // test can make any index fail with a code of its choice.
    if (state_->failVolume && state_->failVolume->first == index)
      return std::unexpected(platform::SoundServerError{state_->failVolume->second});
    auto* stream = find(index);
    if (!stream) return std::unexpected(platform::SoundServerError{platform::soundServerNoEntity});
    stream->volume = linear;
    state_->calls.push_back(fmt::format("volume {} {:g}", index, linear));
    return {};
  }
  std::expected<void, platform::SoundServerError> setStreamMuted(std::uint32_t index, bool muted) override {
    std::lock_guard lock(state_->mutex);
    auto* stream = find(index);
    if (!stream) return std::unexpected(platform::SoundServerError{platform::soundServerNoEntity});
    stream->muted = muted;
    state_->calls.push_back(fmt::format("mute {} {}", index, muted ? 1 : 0));
    return {};
  }
  std::expected<void, platform::SoundServerError> moveStream(std::uint32_t index, const std::string& output) override {
    std::lock_guard lock(state_->mutex);
    auto* stream = find(index);
    const auto sink =
        std::find_if(state_->outputs.begin(), state_->outputs.end(), [&](const auto& o) { return o.name == output; });
    // An unknown output name gives the same code as a missing stream, which the audio source
    // reports as processNotFound.
    if (!stream || sink == state_->outputs.end())
      return std::unexpected(platform::SoundServerError{platform::soundServerNoEntity});
    // Outputs are asked for by name but streams hold an index, so moving to "headset" stores 2.
    stream->output = sink->index;
    state_->calls.push_back(fmt::format("move {} {}", index, output));
    return {};
  }
  void watch(std::function<void(platform::SoundFacility)> changed) override {
    std::lock_guard lock(state_->mutex);
    state_->watcher = std::move(changed);
  }

 private:
  // Call it with the state's mutex held, as the three stream changes do; the pointer must not be
  // kept beyond that.
  platform::SoundStream* find(std::uint32_t index) {
    for (auto& s : state_->streams)
      if (s.index == index) return &s;
    return nullptr;
  }
  std::shared_ptr<FakeSoundState> state_;
};

}  // namespace ombrelith::audio::fakes
