#pragma once

// When the machine was unlocked, how, and when an unlock attempt failed, as
// the login window's log entries of the recent days tell it. Unlocks are read
// from the log each time they are asked for; nothing of this is stored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

enum class UnlockMethod {
  touchID,
  password,
  appleWatch,
  unknown,  // the log shows the unlock but not how
};

// One successful unlock; identified in lists by `at`.
struct UnlockEvent {
  Date at;
  UnlockMethod method = UnlockMethod::unknown;
  friend bool operator==(const UnlockEvent&, const UnlockEvent&) = default;
};
OMBRELITH_RECORD(UnlockEvent, at, method);

// One failed unlock attempt; identified in lists by `at`.
struct FailedUnlock {
  enum class Kind {
    password,  // a wrong password
    touchID,   // a finger Touch ID did not recognize
    other,
  };
  Date at;
  Kind kind = Kind::other;
  friend bool operator==(const FailedUnlock&, const FailedUnlock&) = default;
};
OMBRELITH_RECORD(FailedUnlock, at, kind);

// What the log gave.
struct UnlockLogReading {
  struct MethodCount {
    UnlockMethod method = UnlockMethod::unknown;
    std::int64_t count = 0;
    friend bool operator==(const MethodCount&, const MethodCount&) = default;
  };

  std::vector<UnlockEvent> unlocks;
  std::vector<FailedUnlock> failures;
  // The time of the oldest entry read: how far back the log reaches; absent
  // when the log gave no entry.
  std::optional<Date> coveredFrom;

  // The methods that have unlocks, most unlocks first; equal counts keep the
  // methods' declaration order.
  std::vector<MethodCount> byMethod() const;

  friend bool operator==(const UnlockLogReading&, const UnlockLogReading&) = default;
};
OMBRELITH_RECORD(UnlockLogReading, unlocks, failures, coveredFrom);

// The answer to asking for unlocks: a reading, or nothing at all when the
// log could not be read on this machine.
struct UnlockReading {
  struct Unreadable {
    enum class Why {
      unknown,       // the log could not be read or understood
      notPermitted,  // this user may not read the entries that tell it
    };
    Why why = Why::unknown;
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };

  std::variant<UnlockLogReading, Unreadable> value;

  static UnlockReading read(UnlockLogReading reading) { return {std::move(reading)}; }
  static UnlockReading unreadable(Unreadable::Why why = Unreadable::Why::unknown) { return {Unreadable{why}}; }
  // Why the log was unreadable; nothing when it was read.
  std::optional<Unreadable::Why> unreadableWhy() const {
    const auto* unreadable = std::get_if<Unreadable>(&value);
    return unreadable ? std::optional(unreadable->why) : std::nullopt;
  }

  // The reading, or null when the log was unreadable.
  const UnlockLogReading* reading() const { return std::get_if<UnlockLogReading>(&value); }

  friend bool operator==(const UnlockReading&, const UnlockReading&) = default;
};
OMBRELITH_RECORD(UnlockReading::Unreadable, why);
OMBRELITH_RECORD(UnlockReading, value);

// Answers the unlocks up to the given present time. It does not fail: a log
// that cannot be read is `unreadable`.
class UnlockHistorySource {
 public:
  virtual ~UnlockHistorySource() = default;
  virtual UnlockReading unlocks(Date now) = 0;
};

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::UnlockMethod> {
  using M = ombrelith::core::UnlockMethod;
  static constexpr std::array<std::pair<M, std::string_view>, 4> values{
      {{M::touchID, "touchID"}, {M::password, "password"}, {M::appleWatch, "appleWatch"}, {M::unknown, "unknown"}}};
};
