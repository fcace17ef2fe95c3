#pragma once

// The machine's successful unlocks, with the method that unlocked it, and
// its failed unlock attempts over a span of days, as the login window's
// messages in the system log tell them: a small state machine over the
// messages in time order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Privacy/Unlocks.h"
#include "PrivateAPIs/LogQuery.h"

namespace ombrelith::privateapis {

struct UnlockLog {
  UnlockLog() = delete;

  // Selects the login window's messages of the five kinds the tally reads.
  static constexpr std::string_view predicate =
      "subsystem == \"com.apple.loginwindow.logging\" AND category == \"Standard\" AND "
      "(eventMessage CONTAINS \"entered, lockResult:\" OR eventMessage CONTAINS \"trying to unlock the screen\" OR "
      "eventMessage CONTAINS \"username is provided elsewhere\" OR eventMessage CONTAINS \"Screensaver "
      "authorization\" OR eventMessage CONTAINS \"APEventTouchIDNoMatch\")";
  static constexpr double timeoutSeconds = 60;
  // How long after an attempt an unlock is still credited to its method.
  static constexpr double attemptWindowSeconds = 30;
  // The result code of an authorization the user cancelled.
  static constexpr std::int64_t cancelledCode = -60006;

  // One pass over the messages, oldest first.
  struct Tally {
    struct Attempt {
      core::UnlockMethod method = core::UnlockMethod::unknown;
      core::Date at;
      friend bool operator==(const Attempt&, const Attempt&) = default;
    };

    std::vector<core::UnlockEvent> unlocks;     // oldest first
    std::vector<core::FailedUnlock> failures;   // oldest first
    std::int64_t authorized = 0;                // "Screensaver authorization succeeded" messages
    std::optional<Attempt> pending;             // the latest attempt not yet resolved

    // Folds one message with its time into the tally.
    void record(std::string_view message, core::Date at);
  };

  // The unlocks and failed attempts of the `days` days up to `until`, newest
  // first. Nothing when the log tool cannot be run (it does not exist on
  // every system), fails or runs past its limit, or when the log holds
  // successful authorizations but no unlock the parse recognises. Blocks for
  // the tool's run: never call it on the interface thread.
  static std::optional<core::UnlockLogReading> read(std::int64_t days, core::Date until,
                                                    const std::string& tool = std::string(logToolPath));

  // The tool's ndjson output to a reading; depends on nothing else (the
  // times carry their zone offset).
  static std::optional<core::UnlockLogReading> parse(std::string_view output);

  // The result code of a failed screensaver authorization named in the
  // message: 0 when the code is missing or malformed; nothing when the
  // message is no such failure.
  static std::optional<std::int64_t> failureCode(std::string_view message);
};

}  // namespace ombrelith::privateapis
