/*
 * Checks how an engine is picked: a socket path gives a kind, the environment and home folder give
 * an ordered list of candidates, and the probes decide which candidate wins. The selection tests
 * pass all three in as plain values, so their results don't hang on what is installed on the
 * machine. The last two tests run the real probes against Unix sockets in temporary folders, one
 * served by FakeEngine and one whose listener never accepts.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <future>
#include <set>

#include "Core/Foundation/UniqueFd.h"
#include "Docker/DockerEngine.h"
#include "FakeEngine.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::docker {
namespace discovery_tests {

using namespace std::chrono_literals;
using Kind = DockerEngine::Kind;
using discovery::Candidate;

TEST(Discovery, KindFromThePath) {
  EXPECT_EQ(discovery::kind("/Users/a/.orbstack/run/docker.sock"), Kind::orbStack);
  EXPECT_EQ(discovery::kind("/home/a/.colima/work/docker.sock"), Kind::colima);
  EXPECT_EQ(discovery::kind("/home/a/.docker/run/docker.sock"), Kind::dockerDesktop);
  EXPECT_EQ(discovery::kind("/run/user/1000/podman/podman.sock"), Kind::other);
  EXPECT_EQ(displayName(Kind::other), "Docker");
  EXPECT_EQ(displayName(Kind::orbStack), "OrbStack");
}

// The work profile is written before alpha but expected after it, so the profiles come out sorted
// rather than in creation order. The default profile is the exception: it leads although "alpha"
// sorts before it.
TEST(Discovery, CandidatesInOrder) {
  ombrelith::testing::TestFolder home;
  home.write(".colima/default/docker.yaml", "");
  home.write(".colima/work/colima.yaml", "");
  home.write(".colima/alpha/colima.yaml", "");
  // Neither this entry nor _lima below may turn up in the list: names in .colima starting with "."
  // or "_" aren't profiles.
  home.write(".colima/.hidden", "");
  home.write(".colima/_lima/x", "");
  const std::string h = home.path().string();
  // Order matters as much as content, since discover() prefers earlier entries. DOCKER_HOST leads,
  // then the places under the home folder, then the system socket, then the two under
  // XDG_RUNTIME_DIR, and last the system-wide Podman socket.
  const std::vector<Candidate> expected{
      {"/run/podman.sock", Kind::other},
      {h + "/.docker/run/docker.sock", Kind::dockerDesktop},
      {h + "/.orbstack/run/docker.sock", Kind::orbStack},
      {h + "/.colima/default/docker.sock", Kind::colima},
      {h + "/.colima/alpha/docker.sock", Kind::colima},
      {h + "/.colima/work/docker.sock", Kind::colima},
      {h + "/.rd/docker.sock", Kind::other},
      {"/var/run/docker.sock", Kind::other},
      {"/run/user/1000/docker.sock", Kind::other},
      {"/run/user/1000/podman/podman.sock", Kind::other},
      {"/run/podman/podman.sock", Kind::other},
  };
  const discovery::Environment environment{{"DOCKER_HOST", "unix:///run/podman.sock"},
                                           {"XDG_RUNTIME_DIR", "/run/user/1000"}};
  EXPECT_EQ(discovery::candidates(environment, h), expected);
  // A trailing "/" on the home folder changes nothing.
  EXPECT_EQ(discovery::candidates(environment, h + "/"), expected);
}

TEST(Discovery, DockerHostOtherThanAUnixSocketIsIgnoredAndLogged) {
  ombrelith::testing::LogCapture log("docker", "discovery");
  // The list for an empty environment is the baseline; an ignored DOCKER_HOST must leave exactly
  // this.
  const auto fixed = discovery::candidates({}, "/home/nobody");
  EXPECT_EQ(discovery::candidates({{"DOCKER_HOST", "tcp://127.0.0.1:2375"}}, "/home/nobody"), fixed);
  EXPECT_EQ(discovery::candidates({{"DOCKER_HOST", "unix://"}}, "/home/nobody"), fixed);
  EXPECT_EQ(discovery::candidates({{"DOCKER_HOST", ""}}, "/home/nobody"), fixed);
  // One line is expected from all the calls above together, so an ignored value doesn't always add
  // a line of its own.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Ignoring DOCKER_HOST that isn't a Unix socket"});
  EXPECT_EQ(fixed.front().path, "/home/nobody/.docker/run/docker.sock");
  EXPECT_EQ(fixed.back().path, "/run/podman/podman.sock");
}

// Probes that answer from sets of paths.
discovery::Probes probes(std::set<std::string> sockets, std::set<std::string> accepting,
                         std::map<std::string, std::string> links = {}) {
  // Each lambda holds its own copy of its set or map, so the probes stay valid after the
  // parameters are gone. A path without an entry in links resolves to itself.
  return {
      .isSocket = [sockets](const std::string& p) { return sockets.contains(p); },
      .canConnect = [accepting](const std::string& p) { return accepting.contains(p); },
      .resolvingSymlinks = [links](const std::string& p) { return links.contains(p) ? links.at(p) : p; },
  };
}

TEST(Discovery, ChoosesTheFirstSocketThatAccepts) {
  const std::string desktop = "/h/.docker/run/docker.sock", orb = "/h/.orbstack/run/docker.sock";
  EXPECT_EQ(discovery::discover({}, "/h", probes({}, {})), std::nullopt);
  // The desktop socket comes first in the list but doesn't accept, so the later one that does
  // wins.
  EXPECT_EQ(discovery::discover({}, "/h", probes({desktop, orb}, {orb})), (DockerEngine{Kind::orbStack, orb}));
  // When no socket accepts, the first that exists is still returned; nullopt is left for when
  // there is no socket at all.
  EXPECT_EQ(discovery::discover({}, "/h", probes({desktop, orb}, {})), (DockerEngine{Kind::dockerDesktop, desktop}));
  // DOCKER_HOST comes ahead of every fixed place.
  EXPECT_EQ(discovery::discover({{"DOCKER_HOST", "unix:///tmp/engine.sock"}}, "/h",
                                probes({desktop, "/tmp/engine.sock"}, {desktop, "/tmp/engine.sock"})),
            (DockerEngine{Kind::other, "/tmp/engine.sock"}));
}

// The link target decides only the kind. The path in the result stays the system one, not the
// resolved one.
TEST(Discovery, TheSystemSocketTakesTheKindOfWhereItLeads) {
  const std::string system = "/var/run/docker.sock";
  EXPECT_EQ(discovery::discover({}, "/h", probes({system}, {system}, {{system, "/h/.orbstack/run/docker.sock"}})),
            (DockerEngine{Kind::orbStack, system}));
  EXPECT_EQ(discovery::discover({}, "/h", probes({"/h/.rd/docker.sock"}, {})),
            (DockerEngine{Kind::other, "/h/.rd/docker.sock"}));
}

TEST(Discovery, LiveProbes) {
  // The handler is there for the constructor; a connection that closes before sending a complete
  // request head never reaches it.
  testing::FakeEngine engine([](const std::string&) { return testing::reply(200, ""); });
  ombrelith::testing::TestFolder folder;
  const std::string file = folder.write("plain", "").string();
  const std::string link = (folder / "link.sock").string();
  std::filesystem::create_symlink(engine.socketPath(), link);

  EXPECT_TRUE(discovery::isSocket(engine.socketPath()));
  // The check has to follow the link to its target, as a symlink isn't itself a socket.
  EXPECT_TRUE(discovery::isSocket(link));
  EXPECT_FALSE(discovery::isSocket(file));
  EXPECT_FALSE(discovery::isSocket((folder / "absent").string()));
  EXPECT_TRUE(discovery::canConnect(link, deadlineAfter(200ms)));
  EXPECT_FALSE(discovery::canConnect(file, deadlineAfter(200ms)));
  // Both sides are canonical, because the temporary folder may itself lie behind a symlink.
  EXPECT_EQ(discovery::resolvingSymlinks(link), std::filesystem::canonical(engine.socketPath()).string());
}

TEST(Discovery, AHungEngineWithAFullAcceptQueueDoesNotBlockTheProbe) {
  ombrelith::testing::TestFolder folder;
  const std::string path = (folder / "hung.sock").string();
  // A bare listener rather than a FakeEngine, whose accept loop would keep emptying the queue.
  const core::UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the size into a zeroed structure keeps the terminating null.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 0), 0);
  // Fill the queue: the engine never accepts.
  std::vector<core::UniqueFd> waiting;
  for (int i = 0; i < 64; ++i) {
    // Non-blocking, so that connect fails at once when the queue is full instead of hanging the
    // test itself. That failure ends the loop.
    core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0));
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
    waiting.push_back(std::move(fd));
  }
  // A blocking connect would wait here for good; the probe answers by its
  // deadline. The generous guard only keeps a regression from hanging the run.
  auto probe = std::async(std::launch::async, [&] { return discovery::canConnect(path, deadlineAfter(200ms)); });
  ASSERT_EQ(probe.wait_for(30s), std::future_status::ready);
  EXPECT_FALSE(probe.get());
}

}  // namespace discovery_tests
}  // namespace ombrelith::docker
