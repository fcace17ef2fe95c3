/*
 * Runs PulseAudioSource against a real PulseAudio server that lives in a temporary folder, with
 * pacat processes as the programs being controlled. The fixture starts the server with two null
 * sinks and then opens a second connection, which reads streams and outputs independently of the
 * source under test. Server, players and pactl share one environment that points them at the
 * folder's socket. The single test walks through volume, output, reset and switching off in order,
 * each step starting from what the previous one left behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "Audio/PulseAudioSource.h"
#include "Testing/TestFolder.h"

namespace ombrelith::audio {
namespace {

using namespace std::chrono_literals;

// A child with its own environment and nothing on its standard streams;
// killed and reaped when the handle goes.
class LiveChild {
 public:
  LiveChild(const std::string& program, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    // The vectors borrow the strings' own buffers, so the strings must stay alive and unchanged
    // until posix_spawn has returned. Both arrays end in a null pointer because the call is given
    // no lengths.
    for (const auto& each : arguments) argv.push_back(const_cast<char*>(each.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& each : environment) envp.push_back(const_cast<char*>(each.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
    // posix_spawn returns the error number itself and leaves the pid unspecified on failure, so it
    // is set back to -1 here for the destructor to recognise.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~LiveChild() {
    // Without this check a failed start would end in kill(-1), which signals every process the
    // user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and reap the same pid twice, and by the second time the number could belong
  // to another process.
  LiveChild(const LiveChild&) = delete;
  LiveChild& operator=(const LiveChild&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// Polls every 20 ms until the check holds or the limit has passed. The limit is no hard bound,
// since a check that blocks for a second holds up the loop for that long.
template <class Check>
bool liveWaitFor(Check&& check, std::chrono::milliseconds limit = 5s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last try after the deadline catches a condition that came true during the final sleep, and
  // makes sure the check runs at least once even with a limit of zero.
  return check();
}

class PulseAudioSourceLive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/pulseaudio", X_OK) != 0 || ::access("/usr/bin/pacat", X_OK) != 0)
      GTEST_SKIP() << "needs pulseaudio and pacat (the pulseaudio and pulseaudio-utils packages)";
    const std::string home = folder_.path().string();
    address_ = "unix:" + (folder_ / "native").string();
    environment_ = {"PATH=/usr/bin:/bin",
                    "HOME=" + home,
                    "XDG_RUNTIME_DIR=" + home,
                    "PULSE_RUNTIME_PATH=" + (folder_ / "run").string(),
                    "PULSE_STATE_PATH=" + (folder_ / "state").string(),
                    "PULSE_SERVER=" + address_};
    // The -n option keeps the default startup script out, so the null sinks named here are the
    // outputs the test can count on. The negative idle time keeps the server up while no client is
    // connected.
    server_ = std::make_unique<LiveChild>(
        "/usr/bin/pulseaudio",
        std::vector<std::string>{"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
                                 "module-native-protocol-unix auth-anonymous=1 socket=" + (folder_ / "native").string(),
                                 "-L", "module-null-sink sink_name=one sink_properties=device.description=One", "-L",
                                 "module-null-sink sink_name=two sink_properties=device.description=Two"},
        environment_);
    // The spawn returns before the socket exists, so connecting is retried for up to 5 seconds.
    // The successful attempt leaves its connection in reader_.
    if (!liveWaitFor([&] { return (reader_ = connect()) != nullptr; }))
      GTEST_SKIP() << "the private PulseAudio server did not start";
  }

  std::unique_ptr<platform::SoundServer> connect() {
    auto connected = platform::connectSoundServer(address_, 1s);
    return connected ? std::move(*connected) : nullptr;
  }

  std::unique_ptr<LiveChild> play() {
    // /dev/zero never ends, so the stream plays silence until the returned handle is destroyed.
    return std::make_unique<LiveChild>("/usr/bin/pacat", std::vector<std::string>{"--raw", "/dev/zero"}, environment_);
  }

  std::unique_ptr<PulseAudioSource> makeSource() {
    PulseAudioSource::Options options;
    options.connect = [address = address_] { return platform::connectSoundServer(address, 1s); };
    // The null outputs stand in for sound cards.
    options.virtualOutputs = true;
    return std::make_unique<PulseAudioSource>(store_, std::move(options));
  }

  // The streams of one process.
  std::vector<platform::SoundStream> streamsOf(pid_t pid) {
    // A failed query gives an empty list, the same as a process without streams.
    std::vector<platform::SoundStream> found;
    if (auto all = reader_->streams())
      for (const auto& each : *all)
        if (each.pid == pid) found.push_back(each);
    return found;
  }

  // True when the process has at least one stream and all of them are unmuted, within 0.01 of the
  // volume and on the named output. No streams means false, so a player that has died cannot pass.
  bool everyStream(pid_t pid, double volume, const std::string& output) {
    const auto streams = streamsOf(pid);
    if (streams.empty()) return false;
    auto outputs = reader_->outputs();
    if (!outputs) return false;
    for (const auto& stream : streams) {
      if (std::abs(stream.volume - volume) > 0.01 || stream.muted) return false;
      // A stream knows its output by index, so the name has to be looked up in the server's
      // current list.
      const auto on = std::find_if(outputs->begin(), outputs->end(), [&](auto& o) { return o.index == stream.output; });
      if (on == outputs->end() || on->name != output) return false;
    }
    return true;
  }

  // What the sound server's own tool shows for the streams, as the
  // desktop's mixers show it.
  std::string pactlSinkInputs() {
    const auto out = (folder_ / "pactl.txt").string();
    std::vector<char*> argv{const_cast<char*>("/usr/bin/pactl"), const_cast<char*>("list"),
                            const_cast<char*>("sink-inputs"), nullptr};
    std::vector<char*> envp;
    for (const auto& each : environment_) envp.push_back(const_cast<char*>(each.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // A file rather than a pipe lets the tool be waited for first and read afterwards; a full pipe
    // could block it for good.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return {};
    ::waitpid(pid, nullptr, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Members are destroyed in reverse order: the reader's connection closes, then the server is
  // killed and reaped, and the folder holding its socket goes last.
  testing::TestFolder folder_;
  std::string address_;
  std::vector<std::string> environment_;
  std::unique_ptr<LiveChild> server_;
  std::unique_ptr<platform::SoundServer> reader_;
  AudioSettingsStore store_ = AudioSettingsStore::inMemory();
};

TEST_F(PulseAudioSourceLive, VolumeOutputAndResetReachTheStreamsOfOneProgram) {
  auto source = makeSource();
  const auto devices = source->outputDevices();
  ASSERT_TRUE(devices);
  EXPECT_EQ(*devices, (std::vector<core::AudioOutputDevice>{{"one", "One", true}, {"two", "Two", false}}));
  source->setEnabled(true);
  source->settle();

  auto first = play();
  ASSERT_TRUE(liveWaitFor([&] { return !streamsOf(first->pid()).empty(); })) << "pacat plays";
  const auto clients = source->clients();
  const auto client = std::find_if(clients.begin(), clients.end(), [&](auto& c) { return c.pid == first->pid(); });
  ASSERT_NE(client, clients.end());
  EXPECT_EQ(client->settingsKey, "/usr/bin/pacat");

  ASSERT_TRUE(source->setVolume(0.5, first->pid()));
  EXPECT_TRUE(everyStream(first->pid(), 0.5, "one"));
  // 50 % here is 50 % in the desktop's own controls, not the amplitude
  // that `pactl` would show as 79 %.
  if (::access("/usr/bin/pactl", X_OK) == 0) {
    // PulseAudio's percentages follow a cubic curve: an amplitude of 0.5 has a cube root of about
    // 0.79, hence the 79% that must not appear.
    const auto shown = pactlSinkInputs();
    EXPECT_NE(shown.find("/  50% /"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("79%"), std::string::npos) << shown;
  }

  // A second run of the same program gets the remembered volume by itself.
  auto second = play();
  // Polled, because no call on the source names this process: the source has to notice the new
  // stream by itself.
  EXPECT_TRUE(liveWaitFor([&] { return everyStream(second->pid(), 0.5, "one"); }));

  ASSERT_TRUE(source->setOutputDevice(std::string("two"), first->pid()));
  EXPECT_TRUE(everyStream(first->pid(), 0.5, "two"));
  EXPECT_TRUE(liveWaitFor([&] { return everyStream(second->pid(), 0.5, "two"); })) << "the app's other process follows";

  // Resetting through the second pid must also restore the first, since both share the key
  // /usr/bin/pacat.
  ASSERT_TRUE(source->reset(second->pid()));
  EXPECT_TRUE(everyStream(second->pid(), 1, "one"));
  EXPECT_TRUE(everyStream(first->pid(), 1, "one"));
  EXPECT_EQ(store_.load(), "{}");

  // Switching off gives every changed stream back and keeps the setting.
  ASSERT_TRUE(source->setVolume(0.3, first->pid()));
  EXPECT_TRUE(everyStream(first->pid(), 0.3, "one"));
  source->setEnabled(false);
  source->settle();
  // The streams are back at 1 while the store still holds 0.3.
  EXPECT_TRUE(everyStream(first->pid(), 1, "one"));
  EXPECT_TRUE(everyStream(second->pid(), 1, "one"));
  EXPECT_EQ(store_.load(), R"({"/usr/bin/pacat":{"isMuted":false,"volume":0.3}})");
  source->stop();
}

}  // namespace
}  // namespace ombrelith::audio
