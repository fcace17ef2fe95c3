#pragma once

// A private Wayland session for the tests that need one: sway on its
// headless backend (no screen, no input devices, drawn in memory), with its
// Xwayland started at once, in a runtime folder of its own; gone when the
// object goes. `problem()` says why there is none (a test skips with it).
//
// sway refuses to run as root, as the build machines run the tests: there it
// runs as nobody, its folder is nobody's, and root is let into its Xwayland
// (which by default takes the user who started it only).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace ombrelith::platform::private_sway {

class PrivateSway {
 public:
  static constexpr uid_t unprivileged = 65534;

  // `extraConfig`: more lines of sway's configuration.
  explicit PrivateSway(const std::string& extraConfig = {}) {
    const std::string sway = "/usr/bin/sway", setpriv = "/usr/bin/setpriv";
    if (::access(sway.c_str(), X_OK) != 0) {
      problem_ = "sway is not installed";
      return;
    }
    const bool root = ::geteuid() == 0;
    if (root && ::access(setpriv.c_str(), X_OK) != 0) {
      problem_ = "setpriv is not installed (sway does not run as root)";
      return;
    }
    char pattern[] = "/tmp/ombrelith-sway-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
      problem_ = "no folder for sway";
      return;
    }
    folder_ = pattern;
    std::filesystem::create_directory(runtime());
    ::chmod(folder_.c_str(), 0755);
    ::chmod(runtime().c_str(), 0700);
    std::ofstream(folder_ / "config") << "xwayland force\n"
                                      << "exec sh -c 'echo \"$DISPLAY\" > " << (folder_ / "display.new").string()
                                      << " && mv " << (folder_ / "display.new").string() << " "
                                      << (folder_ / "display").string() << "'\n"
                                      << extraConfig << "\n";
    if (root)
      for (const auto& path : {folder_, runtime()}) ::chown(path.c_str(), unprivileged, unprivileged);

    std::vector<std::string> words;
    if (root)
      words = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", sway, "-c", (folder_ / "config").string()};
    else
      words = {sway, "-c", (folder_ / "config").string()};
    std::vector<std::string> variables{
        "PATH=/usr/bin:/bin",    "HOME=" + folder_.string(),  "XDG_RUNTIME_DIR=" + runtime().string(),
        "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1", "WLR_RENDERER=pixman"};
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const auto log = (folder_ / "sway.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
      pid_ = -1;
      problem_ = "sway did not start";
      return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && (wayland_.empty() || x11_.empty())) {
      if (exited()) break;
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(runtime(), error)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with("wayland-") && !name.ends_with(".lock")) wayland_ = entry.path().string();
        if (name.starts_with("sway-ipc.")) ipc_ = entry.path().string();
      }
      std::ifstream display(folder_ / "display");
      std::getline(display, x11_);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (wayland_.empty() || x11_.empty()) {
      std::ifstream in(log);
      std::stringstream text;
      text << in.rdbuf();
      problem_ = "sway did not start its session: " + text.str().substr(0, 400);
      return;
    }
    if (root && !letRootIn()) problem_ = "sway's Xwayland (" + x11_ + ") would not let root in";
  }

  ~PrivateSway() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    std::error_code error;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
  }

  const std::string& problem() const { return problem_; }
  // The compositor's socket (an absolute WAYLAND_DISPLAY), its Xwayland's
  // DISPLAY, its runtime folder and its command socket (SWAYSOCK).
  const std::string& wayland() const { return wayland_; }
  const std::string& x11() const { return x11_; }
  std::filesystem::path runtime() const { return folder_ / "run"; }
  const std::string& ipc() const { return ipc_; }

  // sway's window tree as JSON, without white space between its tokens.
  std::string tree() const {
    std::string program = "/usr/bin/swaymsg", socket = "-s", path = ipc_, type = "-t", what = "get_tree", raw = "-r";
    char* argv[] = {program.data(), socket.data(), path.data(), type.data(), what.data(), raw.data(), nullptr};
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_t child = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; spawned == 0 && (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    if (spawned == 0) ::waitpid(child, nullptr, 0);
    std::string compact;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '"' && (i == 0 || text[i - 1] != '\\')) quoted = !quoted;
      if (quoted || !std::isspace(static_cast<unsigned char>(text[i]))) compact += text[i];
    }
    return compact;
  }

  // Runs a sway command ("[app_id=\"x\"] focus") through swaymsg; true when
  // sway did it.
  bool command(const std::string& text) const {
    std::string program = "/usr/bin/swaymsg", socket = "-s", path = ipc_, quiet = "-q", line = text;
    char* argv[] = {program.data(), socket.data(), path.data(), quiet.data(), line.data(), nullptr};
    pid_t child = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  bool exited() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    return true;
  }

  // A client of the server's own user adds root to its access list, as
  // "xhost +si:localuser:root" would.
  bool letRootIn() {
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setresgid(unprivileged, unprivileged, unprivileged) != 0 ||
          ::setresuid(unprivileged, unprivileged, unprivileged) != 0)
        ::_exit(2);
      xcb_connection_t* c = xcb_connect(x11_.c_str(), nullptr);
      if (xcb_connection_has_error(c) != 0) ::_exit(3);
      static constexpr char host[] = "localuser\0root";
      xcb_generic_error_t* error =
          xcb_request_check(c, xcb_change_hosts_checked(c, XCB_HOST_MODE_INSERT, XCB_FAMILY_SERVER_INTERPRETED,
                                                        sizeof host - 1, reinterpret_cast<const std::uint8_t*>(host)));
      ::_exit(error == nullptr ? 0 : 4);
    }
    if (child < 0) return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::string wayland_, x11_, ipc_;
  std::string problem_;
};

}  // namespace ombrelith::platform::private_sway
