#pragma once

// One running app per user. The first launch holds a lock file and listens
// on a local socket in a private runtime folder; a later launch finds the
// lock held, hands its arguments over the socket and ends.
//
// The folder is $XDG_RUNTIME_DIR/ombrelith, mode 0700 and owned by the user;
// the socket is 0600. Without that variable it is a folder in the user's own
// cache folder ($XDG_CACHE_HOME/Ombrelith/instance-<host>), never one in a
// place every user can write to, where another user could make it first. The
// host's name keeps two computers sharing one home folder apart: each has its
// own running app. A folder that exists but is not the user's own or lets
// others in is refused, and the app then does not run at all.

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

  struct FolderProblem {
    // The folder is there but belongs to someone else or lets others in:
    // the app must not start.
    bool unsafe = false;
    std::string why;
    friend bool operator==(const FolderProblem&, const FolderProblem&) = default;
  };
  // The private runtime folder, created when missing; nothing (with the
  // reason) when it cannot be made or is not private to this user.
  static std::expected<std::filesystem::path, FolderProblem> runtimeFolder(
      const core::EnvironmentLookup& env = core::processEnvironment());

  // `onHandOff` runs on the event loop for every hand-off a later launch makes.
  SingleInstance(std::filesystem::path folder, std::function<void(HandOff)> onHandOff);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Whether an app holds the lock in `folder`, read from the kernel's table
  // of locks without taking it (a probe that took it could make an app
  // starting at that moment believe another one runs). True when the table
  // cannot be read: nothing is known to be wrong.
  static bool isHeld(const std::filesystem::path& folder, const std::filesystem::path& locks = "/proc/locks");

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
