// Against a real engine: Podman serving the Docker Engine API on a socket in
// a temporary folder, with its own storage there, and an image imported from
// a root file system of one static busybox, so no registry is involved.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "Docker/ContainerActions.h"
#include "Docker/ContainerSource.h"
#include "Platform/ChildProcess.h"
#include "Testing/TestFolder.h"

namespace ombrelith::docker {
namespace podman_engine_tests {

using namespace std::chrono_literals;

const char* const podmanProgram = "/usr/bin/podman";
const char* const busyboxProgram = "/bin/busybox";

// Gives each test its own engine and one created, not yet started, container, whose id is in id_.
// The command line and the service share storage through podmanArguments(), so what podman()
// creates shows up on the socket. Where the machine can't provide a step of this, the test is
// skipped rather than failed.
class PodmanEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(podmanProgram)) GTEST_SKIP() << "podman is not installed (scripts/install-deps)";
    if (!std::filesystem::exists(busyboxProgram))
      GTEST_SKIP() << "busybox-static is not installed (scripts/install-deps)";
    socket_ = (folder_ / "podman.sock").string();
    // runChild returns only with the child's result, so the service gets a thread of its own. The
    // thread uses members of the fixture and must be joined before they go, which TearDown does.
    service_ = std::thread([this] {
      platform::ChildRequest request{
          .path = podmanProgram, .arguments = podmanArguments({"system", "service", "--time=60", "unix://" + socket_})};
      request.timeout = 300s;
      // Hands the process id to TearDown on the test's thread, hence the atomic.
      request.started = [this](pid_t pid) { servicePid_ = pid; };
      auto result = platform::runChild(request);
      if (result) serviceOutput_ = result->output;
    });
    // Waits up to 200 × 50 ms = 10 s for the socket to appear, which is the sign that the service
    // is up.
    for (int i = 0; i < 200 && !std::filesystem::exists(socket_); ++i) std::this_thread::sleep_for(50ms);
    if (!std::filesystem::exists(socket_)) GTEST_SKIP() << "podman system service did not start in this sandbox";

    std::filesystem::create_directories(folder_ / "rootfs/bin");
    std::filesystem::copy_file(busyboxProgram, folder_ / "rootfs/bin/busybox");
    // With -C and "." the archive holds paths relative to the root file system, so bin/busybox
    // lands at /bin/busybox in the image.
    ASSERT_TRUE(
        run("/usr/bin/tar", {"-C", (folder_ / "rootfs").string(), "-cf", (folder_ / "rootfs.tar").string(), "."}));
    auto imported = podman({"import", (folder_ / "rootfs.tar").string(), "ombrelith-test:latest"});
    if (!imported) GTEST_SKIP() << "podman cannot import an image here";
    // The image has no link named sleep, so busybox is called with the applet as its argument.
    // Sleeping for 600 s keeps the container running long enough for the state checks, and having
    // no network spares the sandbox from setting one up.
    auto created = podman({"create", "--network=none", "--name", "ombrelith-probe", "ombrelith-test:latest",
                           "/bin/busybox", "sleep", "600"});
    if (!created) GTEST_SKIP() << "podman cannot create a container here";
    id_ = *created;
    while (!id_.empty() && (id_.back() == '\n' || id_.back() == ' ')) id_.pop_back();
    // Keeps only the last line, in case something was printed ahead of the id: "note\nabc\n" is
    // trimmed to "note\nabc" and then cut to "abc".
    if (id_.find('\n') != std::string::npos) id_ = id_.substr(id_.rfind('\n') + 1);
  }

  // Also runs after SetUp skipped or failed, so it can't assume that the service, the image or the
  // container exists. That is why the results of the clean-up commands are ignored.
  void TearDown() override {
    // The signal has to come before the join, which otherwise waits until the service ends by
    // itself or times out. The check matters because kill with process id 0 would signal the
    // test's whole process group.
    if (servicePid_ > 0) ::kill(servicePid_, SIGTERM);
    if (service_.joinable()) service_.join();
    // Storage of the test's own engine, in the test's folder.
    (void)run(podmanProgram, podmanArguments({"rm", "-f", "-a"}));
    (void)run(podmanProgram, podmanArguments({"rmi", "-f", "-a"}));
  }

  std::vector<std::string> podmanArguments(std::vector<std::string> command) const {
    // These global options must precede the subcommand. They keep all state in the test's folder,
    // away from the user's own Podman storage, and choose a storage driver, cgroup manager and
    // event log that need neither overlay mounts nor systemd.
    std::vector<std::string> arguments{
        "--root",   (folder_ / "root").string(), "--runroot", (folder_ / "run").string(), "--storage-driver",
        "vfs",      "--cgroup-manager",          "cgroupfs",  "--events-backend",         "file",
        "--tmpdir", (folder_ / "tmp").string()};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
  }

  // The output of a successful run, else nothing.
  static std::optional<std::string> run(const std::string& program, std::vector<std::string> arguments) {
    platform::ChildRequest request{.path = program, .arguments = std::move(arguments)};
    request.timeout = 120s;
    auto result = platform::runChild(request);
    // A child ended by a signal or by the timeout counts as failed, as does a non-zero exit code.
    if (!result || result->ending != platform::ChildResult::Ending::exited || result->exitCode != 0)
      return std::nullopt;
    return result->output;
  }
  std::optional<std::string> podman(std::vector<std::string> command) const {
    return run(podmanProgram, podmanArguments(std::move(command)));
  }

  // Nothing comes back both when the list fails and when the container isn't in it. The failed
  // list is also recorded as a test failure, so it can't pass for a removed container. It is an
  // EXPECT because ASSERT works only in functions returning void.
  std::optional<Container> listed(DockerContainerSource& source) {
    auto list = source.containers();
    EXPECT_TRUE(list) << list.error().describe();
    if (!list) return std::nullopt;
    for (const auto& c : *list)
      if (c.id == id_) return c;
    return std::nullopt;
  }

  core::ConfirmedTermination request(core::TerminationMode mode) const {
    return {core::TerminationTarget::container(id_, "ombrelith-probe"), mode, core::ReferenceClock::now()};
  }

  ombrelith::testing::TestFolder folder_;
  std::string socket_;
  std::thread service_;
  std::atomic<pid_t> servicePid_{0};
  std::string serviceOutput_;
  std::string id_;
};

// An engine action either succeeded or the engine said why not: never a
// failure of the exchange itself.
void expectAnswered(const std::expected<void, DockerError>& result, const char* action) {
  if (result) return;
  // get_if gives null when the error is of another alternative, such as a failed connection, and
  // that is what fails the test.
  const auto* http = std::get_if<DockerError::Http>(&result.error().value);
  ASSERT_NE(http, nullptr) << action << ": " << result.error().describe();
  EXPECT_FALSE(http->message.empty()) << action;
}

TEST_F(PodmanEngine, ListsMeasuresActsOnAndRemovesAContainer) {
  const DockerEngine engine{DockerEngine::Kind::other, socket_};
  // Time limits are wide, as a real engine may be slow in a sandbox.
  DockerContainerSource source(engine, {.list = 30s, .stats = 30s, .diskUsage = 60s});
  DockerTerminator terminator(engine);
  DockerController controller(engine);
  const UnixSocketHTTPClient client(socket_);

  auto container = listed(source);
  ASSERT_TRUE(container);
  EXPECT_EQ(container->name, "ombrelith-probe");
  EXPECT_NE(container->image.find("ombrelith-test"), std::string::npos) << container->image;
  EXPECT_EQ(container->state, Container::State::created);

  auto inspected = client.get("/containers/" + *checkedContainerID(id_) + "/json", 30s);
  ASSERT_TRUE(inspected) << inspected.error().describe();
  EXPECT_EQ(inspected->status, 200);
  EXPECT_NE(inspected->body.find(id_), std::string::npos);
  auto missing = client.get("/containers/no-such-container/json", 30s);
  // A 404 is still a completed exchange, so the request itself succeeds; only successBody() turns
  // the status into an error.
  ASSERT_TRUE(missing);
  // Compares just the kind of error, since the message text is the engine's own.
  EXPECT_EQ(missing->successBody().error().value.index(), DockerError::http(404, "").value.index());

  auto usage = source.diskUsage();
  ASSERT_TRUE(usage) << usage.error().describe();
  // Indexes follow the order of the parts: images, volumes, build cache, containers. Lower bounds
  // are enough to show that the engine's reply was decoded.
  EXPECT_GE(usage->totals[0].count, 1);  // the imported image
  EXPECT_GE(usage->totals[3].count, 1);  // the created container

  // Where this sandbox refuses to start containers, the engine still answers
  // each action on the created one.
  const bool starts = podman({"start", "ombrelith-probe"}).has_value();
  if (starts) {
    // A Container is a snapshot, so the state has to be listed again after each action.
    container = listed(source);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->state, Container::State::running);
    EXPECT_TRUE(container->memoryUsedBytes.has_value());
    ASSERT_TRUE(terminator.terminate(request(core::TerminationMode::quit)));
    EXPECT_NE(listed(source)->state, Container::State::running);
    // The container was just stopped, so this also shows that restart brings up one that isn't
    // running. The kill below needs it running again.
    ASSERT_TRUE(controller.restart(request(core::TerminationMode::forceQuit)));
    EXPECT_EQ(listed(source)->state, Container::State::running);
    ASSERT_TRUE(terminator.terminate(request(core::TerminationMode::forceQuit)));
    EXPECT_NE(listed(source)->state, Container::State::running);
  } else {
    auto stop = terminator.terminate(request(core::TerminationMode::quit));
    // Drops whatever a successful stop returns, because expectAnswered takes a result without a
    // value.
    expectAnswered(stop ? std::expected<void, DockerError>{} : std::unexpected(stop.error()), "stop");
    auto kill = terminator.terminate(request(core::TerminationMode::forceQuit));
    ASSERT_FALSE(kill);  // only a running container can be killed
    expectAnswered(std::unexpected(kill.error()), "kill");
    expectAnswered(controller.restart(request(core::TerminationMode::quit)), "restart");
  }

  // Depending on the branch above, the container may be in different states here; force removes it
  // even if it is running.
  auto removed = client.send("DELETE", "/containers/" + id_ + "?force=true", 30s);
  ASSERT_TRUE(removed) << removed.error().describe();
  EXPECT_TRUE(removed->successBody()) << removed->body;
  EXPECT_FALSE(listed(source));
}

}  // namespace podman_engine_tests
}  // namespace ombrelith::docker
