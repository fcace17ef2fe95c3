#pragma once

// The drives' health logs come from the NVMe admin command, which the kernel
// allows only with CAP_SYS_ADMIN, a capability far wider than the one command.
// So it is kept out of the process that reads clients' requests: at start,
// while the helper still has one thread, it forks a reader that keeps
// CAP_SYS_ADMIN and no other capability, holds no descriptor but its end of a
// socket pair (and the standard three), and does one thing whatever it is
// sent: reads the log of every controller sysfs lists (never a name from a
// client) and answers with them in the helper's own reply form. The serving
// process then gives CAP_SYS_ADMIN up (`dropCapability`) and asks the reader
// over the pair, one request at a time.
//
// A reader that ends, answers anything but a readable reply or does not answer
// within the time limit is ended, and every later read gives no logs; the app
// then shows no drive health until the helper is started again. The reader
// ends with the serving process: at the end of the pair, or by signal if the
// process dies first.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/UniqueFd.h"
#include "Sampling/HelperContract.h"

namespace ombrelith::helper {

class DriveLogReader {
 public:
  using Read = std::function<std::vector<sampling::HelperDriveLog>()>;

  // Forks the reader, which calls `read` for every request. Call while this
  // process has a single thread.
  static std::expected<std::unique_ptr<DriveLogReader>, std::string> start(
      Read read, core::Duration timeLimit = std::chrono::seconds(30));
  ~DriveLogReader();
  DriveLogReader(const DriveLogReader&) = delete;
  DriveLogReader& operator=(const DriveLogReader&) = delete;

  // The logs the reader read just now; none when it has failed.
  std::vector<sampling::HelperDriveLog> read();

 private:
  DriveLogReader(core::UniqueFd pair, pid_t pid, core::Duration timeLimit);
  void end(const std::string& why);

  std::mutex mutex_;
  core::UniqueFd pair_;
  pid_t pid_;
  core::Duration timeLimit_;
  std::shared_ptr<spdlog::logger> log_;
};

// Takes one capability (CAP_...) out of this thread's effective, permitted
// and inheritable sets; threads made later inherit the narrower sets, and
// with no_new_privs set (as the helper's unit sets it) no program it starts
// gets it back.
std::expected<void, std::string> dropCapability(int capability);

}  // namespace ombrelith::helper
