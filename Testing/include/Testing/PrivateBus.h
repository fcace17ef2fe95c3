#pragma once

// A message bus of a test's own: a dbus-daemon started with a throwaway
// configuration that lets anyone own any name and send anything. A test that
// needs the bus skips when dbus-daemon is not installed.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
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
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config.c_str()), const_cast<char*>("--nofork"),
                    const_cast<char*>("--nopidfile"), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (::posix_spawn(&daemon_, daemonPath, &quiet, nullptr, argv, environ) != 0) daemon_ = -1;
    posix_spawn_file_actions_destroy(&quiet);
    for (int i = 0; daemon_ > 0 && i < 250 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (std::filesystem::exists(socket)) address_ = "unix:path=" + socket.string();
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

// Polls a condition for up to five seconds.
template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 250; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

}  // namespace ombrelith::testing
