#pragma once

// A private X server for the tests that need one: Xvfb on a display number
// it picks itself, gone when the object goes. `problem()` says why there is
// none (a test skips with it).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#if OMBRELITH_HAVE_XCB
#include <xcb/xcb.h>
#endif

extern char** environ;

namespace ombrelith::platform::private_x_server {

// A private X server on a display number it picks itself.
class PrivateXServer {
 public:
  PrivateXServer() {
    const std::string program = OMBRELITH_XVFB;
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
      problem_ = "Xvfb is not installed";
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      problem_ = "no pipe";
      return;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    // -noreset: by default the server resets when its last client leaves,
    // and a test connecting during that reset is refused; tests of one suite
    // share the server and connect one after another.
    std::vector<std::string> words{program, "-displayfd", fd, "-noreset", "-nolisten", "tcp", "-screen", "0", "320x240x24"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      pid_ = -1;
      ::close(fds[0]);
      problem_ = "Xvfb did not start";
      return;
    }
    std::string number;
    pollfd waiting{fds[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline && ::poll(&waiting, 1, 200) >= 0) {
      char buffer[16];
      if (!(waiting.revents & (POLLIN | POLLHUP))) continue;
      const auto got = ::read(fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<std::size_t>(got));
      if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n')) number.pop_back();
    if (number.empty()) {
      problem_ = "Xvfb did not name its display";
      return;
    }
    name_ = ":" + number;
  }
  ~PrivateXServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& name() const { return name_; }
  const std::string& problem() const { return problem_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
  std::string problem_;
};

#if OMBRELITH_HAVE_XCB

struct XFree {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using XOwned = std::unique_ptr<T, XFree>;

// A fixture whose suite shares one private server, with a connection of its
// own for each test. `Suite` is the deriving fixture, so each suite has its
// own server.
template <class Suite>
class PrivateXTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new PrivateXServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    if (!server->problem().empty()) GTEST_SKIP() << server->problem();
    connection_ = connect();
    ASSERT_NE(connection_, nullptr);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  void TearDown() override {
    if (connection_) xcb_disconnect(connection_);
  }

  static xcb_connection_t* connect() {
    xcb_connection_t* c = xcb_connect(server->name().c_str(), nullptr);
    if (xcb_connection_has_error(c) != 0) {
      xcb_disconnect(c);
      return nullptr;
    }
    return c;
  }

  xcb_atom_t atom(std::string_view name) {
    XOwned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  static inline PrivateXServer* server = nullptr;
};

#endif

}  // namespace ombrelith::platform::private_x_server
