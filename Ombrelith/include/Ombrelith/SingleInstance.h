#pragma once

// One running app per user. The first launch holds a lock file and listens
// on a local socket in a private runtime folder; a later launch finds the
// lock held, hands its arguments over the socket and ends.
//
// The folder is $XDG_RUNTIME_DIR/ombrelith (without that variable,
// /tmp/ombrelith-<uid>), mode 0700 and owned by the user, else it is refused;
// the socket is 0600.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Foundation/Paths.h"
#include "Ombrelith/HandOff.h"

class QLocalServer;

namespace ombrelith::shell {

class SingleInstance {
 public:
  enum class Claim {
    primary,    // this process is the running app now
    handedOff,  // the running app took the hand-off: end with 0
    failed,     // neither: see problem()
  };

  static constexpr std::string_view socketName = "instance.socket";
  static constexpr std::string_view lockName = "instance.lock";
  static constexpr std::chrono::milliseconds connectPatience{3000};
  static constexpr std::chrono::milliseconds replyPatience{5000};
  static constexpr std::chrono::milliseconds clientPatience{5000};

  // The private runtime folder, created when missing; nothing (with the
  // reason) when it cannot be made or is not private to this user.
  static std::expected<std::filesystem::path, std::string> runtimeFolder(
      const core::EnvironmentLookup& env = core::processEnvironment());

  // `onHandOff` runs on the event loop for every hand-off a later launch makes.
  SingleInstance(std::filesystem::path folder, std::function<void(HandOff)> onHandOff);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Lock { acquired, heldElsewhere, failed };
  // Takes the lock that marks the running app; needs no Qt.
  Lock acquire();
  // Once the lock is ours and the application object exists: listen.
  bool listen();
  // When the lock is held elsewhere: hand `handOff` to the running app.
  // Blocks for at most the patience times above.
  Claim handOver(const HandOff& handOff);
  // The three above in one.
  Claim claim(const HandOff& handOff);
  const std::string& problem() const { return problem_; }

  std::filesystem::path socketPath() const { return folder_ / std::string(socketName); }

 private:
  void acceptConnections();

  std::filesystem::path folder_;
  std::function<void(HandOff)> onHandOff_;
  int lockFd_ = -1;
  std::unique_ptr<QLocalServer> server_;
  std::string problem_;
};

}  // namespace ombrelith::shell
