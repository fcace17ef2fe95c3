#pragma once

// A message bus of a test's own: a dbus-daemon started with a throwaway
// configuration that lets anyone own any name and send anything. A test that
// needs the bus skips when dbus-daemon is not installed.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Testing/TestFolder.h"

extern char** environ;

namespace ombrelith::testing {

class PrivateBus {
 public:
  static constexpr const char* daemonPath = "/usr/bin/dbus-daemon";
  static bool isInstalled() { return std::filesystem::exists(daemonPath); }

  PrivateBus() {
    const auto socket = folder_ / "socket";
    folder_.write("bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:path=" +
                      socket.string() +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                      "<allow receive_sender=\"*\"/><allow own=\"*\"/><allow eavesdrop=\"true\"/></policy>"
                      "</busconfig>\n");
    const std::string config = "--config-file=" + (folder_ / "bus.conf").string();
    // The daemon prints its address once it listens; the socket file alone
    // appears a moment before connections are accepted, and a busy machine
    // can stretch that moment far enough for a test to be refused.
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    const std::string printAddress = "--print-address=" + std::to_string(readyDescriptor);
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config.c_str()), const_cast<char*>("--nofork"),
                    const_cast<char*>("--nopidfile"), const_cast<char*>(printAddress.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ready[1], readyDescriptor);
    if (::posix_spawn(&daemon_, daemonPath, &actions, nullptr, argv, environ) != 0) daemon_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    if (daemon_ > 0 && printsAddressWithin(ready[0], std::chrono::seconds(30)) && std::filesystem::exists(socket))
      address_ = "unix:path=" + socket.string();
    ::close(ready[0]);
  }
  ~PrivateBus() {
    if (daemon_ > 0) {
      ::kill(daemon_, SIGTERM);
      ::waitpid(daemon_, nullptr, 0);
    }
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool isUp() const { return !address_.empty(); }
  const std::string& address() const { return address_; }

 private:
  static constexpr int readyDescriptor = 3;

  // True once a whole line has arrived on `descriptor` before the limit.
  static bool printsAddressWithin(int descriptor, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::string line;
    while (line.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd waiting{descriptor, POLLIN, 0};
      const int polled = ::poll(&waiting, 1, static_cast<int>(left.count()));
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      char buffer[256];
      const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      line.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  TestFolder folder_;
  pid_t daemon_ = -1;
  std::string address_;
};

// Makes a bus the system bus (DBUS_SYSTEM_BUS_ADDRESS) while it lives, for
// code that opens the system bus itself.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) saved_ = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (saved_)
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_->c_str(), 1);
    else
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
  SystemBusAddress(const SystemBusAddress&) = delete;
  SystemBusAddress& operator=(const SystemBusAddress&) = delete;

 private:
  std::optional<std::string> saved_;
};

// Polls a condition for up to twenty seconds: a busy machine running the
// suite under sanitizers can take seconds to deliver a message.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace ombrelith::testing
