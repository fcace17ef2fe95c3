#pragma once

// Keeping the machine awake on the user's behalf: logind's "idle:sleep" block
// lock on the system bus, and, when the display is to stay on too, the
// screen saver's inhibition on the session bus. Both last exactly as long as
// the SleepInhibition that holds them: destroying it closes logind's
// descriptor and withdraws the screen saver's cookie.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/Bus.h"

namespace ombrelith::platform {

// One held inhibition; letting it go releases it.
class SleepInhibition {
 public:
  virtual ~SleepInhibition() = default;
};

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  // Blocks idle sleep (and the screen saver when `keepsDisplayOn`) until the
  // answer is destroyed. `why` is the reason the system shows beside the
  // program's name.
  virtual std::expected<std::unique_ptr<SleepInhibition>, BusError> inhibit(bool keepsDisplayOn,
                                                                            const std::string& why) = 0;
};

class LogindSleepInhibitor final : public SleepInhibitor {
 public:
  using BusOpener = std::function<std::expected<Bus, BusError>()>;

  static constexpr const char* logindName = "org.freedesktop.login1";
  static constexpr const char* logindPath = "/org/freedesktop/login1";
  static constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
  static constexpr const char* screenSaverName = "org.freedesktop.ScreenSaver";
  static constexpr const char* screenSaverPath = "/org/freedesktop/ScreenSaver";
  static constexpr const char* screenSaverInterface = "org.freedesktop.ScreenSaver";

  struct Options {
    BusOpener openSystemBus = &Bus::system;
    BusOpener openSessionBus = &Bus::session;
    std::string who = "Ombrelith";
    // The interface thread waits for these answers, so the wait is short.
    std::chrono::milliseconds deadline = std::chrono::seconds(2);
  };

  LogindSleepInhibitor() = default;
  explicit LogindSleepInhibitor(Options options) : options_(std::move(options)) {}

  // Fails when the system bus or logind cannot be reached or logind refuses.
  // A screen saver that is missing or refuses only costs the display: the
  // machine is still kept awake, and the reason is logged.
  std::expected<std::unique_ptr<SleepInhibition>, BusError> inhibit(bool keepsDisplayOn,
                                                                    const std::string& why) override;

 private:
  Options options_;
};

}  // namespace ombrelith::platform
