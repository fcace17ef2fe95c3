/*
 * Keeps the computer awake for as long as the returned object lives. logind hands out a blocking
 * lock as a file descriptor, and if the display is to stay on, the session's screen saver is asked
 * for a cookie as well. The object holds both and gives both up when it is destroyed. Only the
 * logind lock is required: failing to reach the screen saver costs a warning.
 */
#include "Platform/SleepInhibitor.h"

#include <cerrno>

#include "Core/Foundation/Log.h"

namespace ombrelith::platform {

namespace {

auto inhibitorLog() { return core::logger("ui", "keepawake"); }

// logind's lock descriptor and, when taken, the screen saver's cookie with
// the connection it was taken on (screen savers drop the cookies of a
// connection that closes, so the connection is kept as long as the cookie).
class LogindInhibition final : public SleepInhibition {
 public:
  LogindInhibition(core::UniqueFd lock, std::optional<Bus> session, std::uint32_t cookie,
                   std::chrono::milliseconds deadline)
      : lock_(std::move(lock)), session_(std::move(session)), cookie_(cookie), deadline_(deadline) {}

  ~LogindInhibition() override {
    // The session is set only after the screen saver accepted, so its presence, not the cookie's
    // value, tells whether there is something to withdraw. The call has to run here, before the
    // members and with them the connection are destroyed.
    if (session_) {
      auto withdrawn = session_->call({LogindSleepInhibitor::screenSaverName,
                                       LogindSleepInhibitor::screenSaverPath,
                                       LogindSleepInhibitor::screenSaverInterface,
                                       "UnInhibit",
                                       {cookie_},
                                       deadline_});
      if (!withdrawn) inhibitorLog()->warn("Screen saver inhibition not withdrawn: {}", withdrawn.error().describe());
    }
    // The lock closes with lock_.
  }

 private:
  core::UniqueFd lock_;
  std::optional<Bus> session_;
  std::uint32_t cookie_ = 0;
  std::chrono::milliseconds deadline_;
};

}  // namespace

std::expected<std::unique_ptr<SleepInhibition>, BusError> LogindSleepInhibitor::inhibit(bool keepsDisplayOn,
                                                                                        const std::string& why) {
  // This connection may close on return, because the lock hangs on its descriptor and not on the
  // connection, unlike the screen saver's cookie.
  auto system = options_.openSystemBus();
  if (!system) return std::unexpected(system.error());
  auto reply = system->call({logindName,
                             logindPath,
                             managerInterface,
                             "Inhibit",
                             {"idle:sleep", options_.who, why, "block"},
                             options_.deadline,
                             "h"});
  if (!reply) return std::unexpected(reply.error());
  // logind ends the inhibition when the last copy of the descriptor closes. The duplicate gives
  // the returned object a copy that does not depend on the reply.
  core::UniqueFd lock = reply->front().descriptor() ? reply->front().descriptor()->duplicate() : core::UniqueFd();
  // A reply without a usable descriptor counts as failure, since nothing would hold the lock.
  if (!lock) {
    BusError error;
    error.code = std::make_error_code(std::errc::bad_file_descriptor);
    error.message = "no lock descriptor came back";
    error.service = logindName;
    error.path = logindPath;
    error.member = std::string(managerInterface) + ".Inhibit";
    return std::unexpected(std::move(error));
  }

  std::optional<Bus> session;
  std::uint32_t cookie = 0;
  if (keepsDisplayOn) {
    auto opened = options_.openSessionBus();
    if (!opened) {
      inhibitorLog()->warn("The display may still turn off: {}", opened.error().describe());
    } else {
      auto answer = opened->call({screenSaverName,
                                  screenSaverPath,
                                  screenSaverInterface,
                                  "Inhibit",
                                  {options_.who, why},
                                  options_.deadline,
                                  "u"});
      if (!answer) {
        inhibitorLog()->warn("The display may still turn off: {}", answer.error().describe());
      } else {
        cookie = static_cast<std::uint32_t>(answer->front().integer().value_or(0));
        session = std::move(*opened);
      }
    }
  }
  return std::make_unique<LogindInhibition>(std::move(lock), std::move(session), cookie, options_.deadline);
}

}  // namespace ombrelith::platform
