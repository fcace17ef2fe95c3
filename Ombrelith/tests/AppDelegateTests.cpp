/*
 * Drives a real AppDelegate against a model that only records its calls, so the tests compare the
 * exact order in which links, profile files, later launches and quit requests reach it. Exit codes
 * land in a second list instead of ending the process. Quitting needs the event loop, so those
 * tests pump Qt events before they look at the results. The last test puts a real single-instance
 * channel in front of the delegate, with the later launch on another thread.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <future>

#include "Core/Reports/MacProfile.h"
#include "Ombrelith/AppDelegate.h"
#include "Ombrelith/SignalRelay.h"
#include "Ombrelith/SingleInstance.h"
#include "Readouts/ControlLink.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace app_delegate_tests {

constexpr const char* delegateToken = "1F0C5E2A-8B3D-4C6E-9A7F-0123456789AB";

// Records every call in order; quit steps finish at once unless held.
class RecordingShellModel final : public ShellModel {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> token = std::string(delegateToken);
  std::vector<std::filesystem::path> profiles;
  bool holdShutdown = false;

  void start() override { calls.push_back("start"); }
  std::optional<std::string> controlToken() const override { return token; }
  void flushBuilds(Done done) override {
    calls.push_back("flushBuilds");
    done();
  }
  void recordNetworkAsleep(core::Date, Done done) override {
    calls.push_back("recordNetworkAsleep");
    done();
  }
  void publishStayAwake(bool on) override { calls.push_back(on ? "publish on" : "publish off"); }
  // When held, done is dropped rather than kept, so the step can never finish later and only the
  // delegate's time limit can end the quit.
  void shutdown(Done done) override {
    calls.push_back("shutdown");
    if (!holdShutdown) done();
  }
  void requestMainWindow() override { calls.push_back("requestMainWindow"); }
  void openHistory() override { calls.push_back("openHistory"); }
  void showYourDay(core::Date) override { calls.push_back("showYourDay"); }
  void stayAwake(bool on) override { calls.push_back(on ? "stayAwake on" : "stayAwake off"); }
  void cleanKeyboard() override { calls.push_back("cleanKeyboard"); }
  void requestDataMode(bool simulated) override { calls.push_back(simulated ? "data simulated" : "data live"); }
  void compareProfileFile(const std::filesystem::path& file) override {
    calls.push_back("compareProfileFile");
    profiles.push_back(file);
  }
};

class AppDelegateTest : public ::testing::Test {
 protected:
  RecordingShellModel model;
  std::vector<int> exits;
  // Declared after the model and the exit list it refers to, so it is destroyed before them. The
  // 300 ms limit on quitting stays well under pumpUntil's 3000 ms, so an unfinished step is given
  // up before the wait ends.
  AppDelegate delegate{model, [this](int code) { exits.push_back(code); }, [] { return core::dateFromReference(0); },
                       std::chrono::milliseconds(300)};

  // Returns quietly on a timeout, so the expectations after it must report the failure. The
  // condition is tested before each round, and the 20 ms caps one round of event handling.
  void pumpUntil(const std::function<bool()>& condition, int milliseconds = 3000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  std::string link(const readouts::ControlLink::Action& action, std::string_view token = delegateToken) {
    return *readouts::ControlLink::url(action, token);
  }
};

TEST_F(AppDelegateTest, ControlLinksActOnlyWithTheTokenAndAKnownHost) {
  using namespace readouts::ControlLink;
  struct Case {
    std::string url;
    std::vector<std::string> calls;
  };
  // Same length as the real token and different only in its last character, B to C, so a
  // comparison that stops early or checks only the length would let it through.
  std::string wrongByOne = delegateToken;
  wrongByOne.back() = 'C';
  // A wrong or absent token, a foreign host, an unknown path and an upper-case scheme each leave
  // the model untouched, while on=yes with the right token is not refused: it counts as off.
  const Case cases[] = {
      {link(StayAwake{true}), {"stayAwake on", "publish on"}},
      {link(StayAwake{false}), {"stayAwake off", "publish off"}},
      {"ombrelith://control/stay-awake?on=yes&token=" + std::string(delegateToken), {"stayAwake off", "publish off"}},
      {link(CleanKeyboard{}), {"cleanKeyboard"}},
      {link(YourDay{}), {"showYourDay"}},
      {link(StayAwake{true}, wrongByOne), {}},
      {"ombrelith://control/stay-awake?on=1", {}},
      {"ombrelith://elsewhere/stay-awake?on=1&token=" + std::string(delegateToken), {}},
      {"ombrelith://control/format-disk?token=" + std::string(delegateToken), {}},
      {"OMBRELITH://control/your-day?token=" + std::string(delegateToken), {}},
  };
  for (const auto& c : cases) {
    model.calls.clear();
    delegate.open(c.url, "/");
    EXPECT_EQ(model.calls, c.calls) << c.url;
  }
  // Without a control publisher no link acts.
  model.token.reset();
  model.calls.clear();
  delegate.open(link(YourDay{}), "/");
  EXPECT_TRUE(model.calls.empty());
}

TEST_F(AppDelegateTest, ProfileFilesAreHandedOnUnreadAfterTheHistoryOpens) {
  // The delegate only names the file: the comparison reads it off the
  // interface thread (a pipe named like a report must not hold the app).
  testing::TestFolder folder;
  // Opening a pipe for reading blocks until a writer appears, and none does here, so a delegate
  // that read the file itself would hang the test.
  ASSERT_EQ(::mkfifo((folder / "pipe.ombrelithreport").c_str(), 0600), 0);
  delegate.open("file:///tmp/old%20laptop.ombrelithreport", "/");
  // The relative name is resolved against the folder passed in, while the file URL above has its
  // %20 decoded to a space.
  delegate.open("pipe.ombrelithreport", folder.path());
  EXPECT_EQ(model.calls,
            (std::vector<std::string>{"openHistory", "compareProfileFile", "openHistory", "compareProfileFile"}));
  EXPECT_EQ(model.profiles,
            (std::vector<std::filesystem::path>{"/tmp/old laptop.ombrelithreport", folder / "pipe.ombrelithreport"}));

  // The extension is compared exactly; such a file is then no control link either.
  model.calls.clear();
  delegate.open("LOUD.OMBRELITHREPORT", folder.path());
  EXPECT_TRUE(model.calls.empty());
}

TEST_F(AppDelegateTest, LaterLaunchesReopenOpenInOrderOrQuit) {
  using namespace readouts::ControlLink;
  delegate.handle(HandOff{"/", {}}, true);
  EXPECT_EQ(model.calls, (std::vector<std::string>{"requestMainWindow"}));
  model.calls.clear();
  delegate.handle(HandOff{"/", {"--background"}}, true);
  EXPECT_TRUE(model.calls.empty());
  // The first launch's own arguments never count as a reopen.
  delegate.handle(HandOff{"/", {}}, false);
  EXPECT_TRUE(model.calls.empty());

  testing::TestFolder folder;
  core::MacProfile profile;
  folder.write("a.ombrelithreport", *profile.encoded());
  delegate.handle(HandOff{folder.path().string(), {"a.ombrelithreport", link(CleanKeyboard{})}}, true);
  // Arguments act in the order given, and having something to open takes the place of the plain
  // request for the main window.
  EXPECT_EQ(model.calls, (std::vector<std::string>{"openHistory", "compareProfileFile", "cleanKeyboard"}));

  model.calls.clear();
  delegate.handle(HandOff{"/", {"--quit"}}, true);
  pumpUntil([&] { return !exits.empty(); });
  EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(AppDelegateTest, QuitRunsEveryStepOnceInOrderThenExitsZero) {
  delegate.requestQuit();
  delegate.requestQuit();
  pumpUntil([&] { return !exits.empty(); });
  // The second request falls into a running sequence and this one comes after the exit; pumping
  // once more gives a wrongful second exit the chance to show up in the list.
  delegate.requestQuit();
  QCoreApplication::processEvents();
  // Only builds are flushed: open test runs are left to their recorder.
  EXPECT_EQ(model.calls, (std::vector<std::string>{"flushBuilds", "recordNetworkAsleep", "publish off", "shutdown"}));
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_TRUE(delegate.quitSequence().abandoned().empty());
}

TEST_F(AppDelegateTest, AStepThatNeverEndsMeetsTheTimeLimit) {
  model.holdShutdown = true;
  delegate.requestQuit();
  pumpUntil([&] { return !exits.empty(); });
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(delegate.quitSequence().abandoned(), std::vector<std::string>{"model"});
}

TEST_F(AppDelegateTest, SigtermGoesThroughTheQuitSequence) {
  SignalRelay relay([this](int) { delegate.requestQuit(); });
  // Without working handlers the raised SIGTERM would end the whole test process, so the test
  // stops here if the relay is not valid.
  ASSERT_TRUE(relay.valid());
  ASSERT_EQ(::raise(SIGTERM), 0);
  ::raise(SIGINT);
  pumpUntil([&] { return !exits.empty(); });
  QCoreApplication::processEvents();
  EXPECT_EQ(model.calls, (std::vector<std::string>{"flushBuilds", "recordNetworkAsleep", "publish off", "shutdown"}));
  EXPECT_EQ(exits, std::vector<int>{0});
}

// A second launch with "-simulatedData true" hands the switch to the
// running app over the single-instance channel; the running app asks for it
// (the model's request) and still brings its window forward. Only the
// first launch's arguments are a preference override of their own.
TEST_F(AppDelegateTest, ASecondLaunchHandsTheDataModeSwitchToTheRunningApp) {
  testing::TestFolder folder;
  // The lookup stands in for the environment, so the channel's folder lies in the test folder and
  // an app running in the real session is not met.
  const auto runtime = SingleInstance::runtimeFolder([&](std::string_view key) -> std::optional<std::string> {
    if (key == "XDG_RUNTIME_DIR") return folder.path().string();
    return std::nullopt;
  });
  ASSERT_TRUE(runtime);
  SingleInstance running(*runtime, [this](HandOff handOff) { delegate.handle(handOff, true); });
  ASSERT_EQ(running.claim({"/", {}}), SingleInstance::Claim::primary) << running.problem();

  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{"-simulatedData", "true"}, {"requestMainWindow", "data simulated"}},
      {{"-simulatedData", "false", "--background"}, {"data live"}},
      {{"-simulatedData", "maybe"}, {"requestMainWindow"}},  // no switch, and no file named "maybe"
  };
  for (const auto& c : cases) {
    model.calls.clear();
    // The later launch claims from another thread because this one must keep pumping events for
    // the running instance to receive the hand-off.
    auto later = std::async(std::launch::async, [&] {
      return SingleInstance(*runtime, nullptr).claim({"/", c.arguments});
    });
    // Each case expects at least one call, so waiting for a non-empty list works; a case with no
    // calls would run to the timeout.
    pumpUntil(
        [&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !model.calls.empty(); });
    EXPECT_EQ(later.get(), SingleInstance::Claim::handedOff);
    EXPECT_EQ(model.calls, c.calls) << c.arguments[1];
  }
  model.calls.clear();
  delegate.handle({"/", {"-simulatedData", "true"}}, false);  // the first launch
  EXPECT_EQ(model.calls, std::vector<std::string>{});
}

}  // namespace app_delegate_tests
}  // namespace ombrelith::shell
