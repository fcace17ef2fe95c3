/*
 * Checks that the log tool can be executed before handing over to runLog, so a system without it
 * costs one access call per read and one log message per path.
 */
#include "LogTool.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include <unistd.h>

#include "Core/Foundation/Log.h"
#include "PrivateAPIs/LogQuery.h"

namespace ombrelith::privateapis::detail {

std::optional<std::string> runLogTool(const std::string& path, const std::vector<std::string>& arguments,
                                      double timeoutSeconds) {
  if (::access(path.c_str(), X_OK) != 0) {
    // Saved at once, since the locking and the set insertion below may change errno.
    const int error = errno;
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(path).second)
      core::logger("privateapis", "sensor-indicators")
          ->info("The log tool {} is unavailable ({}); the system log can't be read", path, std::strerror(error));
    return std::nullopt;
  }
  return runLog(path, arguments, timeoutSeconds);
}

}  // namespace ombrelith::privateapis::detail
