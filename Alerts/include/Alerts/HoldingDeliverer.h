#pragma once

// Holds alerts back while the machine is presenting, mirroring its display or
// on a call, so that no notification shows in front of an audience, and
// delivers them when that ends: one held alert as itself, more as one
// summary. Holding gives up after a longest time (measured on the continuous
// clock, so time asleep counts): what was held is released and later alerts
// pass straight through until the presenting ends.
//
// A watch thread checks the presenting source at a fixed interval from the
// first held alert of an episode until the presenting has ended. Every call
// is safe from any thread; the inner deliverer, the summary sender and the
// presenting source are called without any lock held.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Date.h"
#include "Core/Privacy/PresentingReason.h"
#include "Core/Records/Alert.h"
#include "Core/Records/Stores.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::alerts {

class HoldingDeliverer final : public core::AlertDeliverer {
 public:
  using Summary =
      std::function<std::expected<void, core::DeliveryError>(const std::string& title, const std::string& body)>;
  using Instant = core::ContinuousClock::time_point;
  // The clock the longest hold is measured on, and the wait between checks
  // (false when the wait was cut short by a stop). Tests replace both.
  struct Timing {
    std::function<Instant()> now;
    std::function<bool(core::Duration, std::stop_token)> sleep;
    // The continuous clock (CLOCK_BOOTTIME) for both.
    static Timing continuous();
  };

  static constexpr core::Duration appCheckEvery = std::chrono::seconds(15);
  static constexpr core::Duration appLongest = std::chrono::hours(2);

  HoldingDeliverer(std::shared_ptr<core::AlertDeliverer> inner, std::shared_ptr<core::PresentingSource> presenting,
                   std::function<bool()> isEnabled, core::Duration checkEvery, core::Duration longest, Summary summary,
                   Timing timing = Timing::continuous());
  // Stops the watch; whatever is still held is not delivered.
  ~HoldingDeliverer() override;
  HoldingDeliverer(const HoldingDeliverer&) = delete;
  HoldingDeliverer& operator=(const HoldingDeliverer&) = delete;

  // Passes the alert on at once (failing exactly when the inner deliverer
  // fails) or holds it and succeeds.
  std::expected<void, core::DeliveryError> deliver(const core::Alert& alert) override;

  // One check of the watch: releases what is held when the presenting has
  // ended (true: the episode is over) or when the longest hold has passed.
  bool check();

  // The summary of two or more held alerts: a count by the reason in the
  // title, the newest four titles and how many more in the body.
  static std::pair<std::string, std::string> summaryContent(std::vector<core::Alert> alerts,
                                                            core::PresentingReason reason);

  // The preference "holdsAlertsWhilePresenting", read at every call: true
  // unless it holds the Boolean false.
  static std::function<bool()> enabledBy(const core::Preferences& preferences);

  std::size_t heldCount() const;
  bool isWatching() const;
  bool hasGivenUp() const;

 private:
  void startWatchingLocked();
  void watchLoop(std::stop_token stop);
  void releaseHeld();

  const std::shared_ptr<core::AlertDeliverer> inner_;
  const std::shared_ptr<core::PresentingSource> presenting_;
  const std::function<bool()> isEnabled_;
  const core::Duration checkEvery_;
  const core::Duration longest_;
  const Summary summary_;
  const Timing timing_;

  mutable std::mutex mutex_;
  std::optional<Instant> since_;
  bool gaveUp_ = false;
  std::vector<core::Alert> held_;
  std::optional<core::PresentingReason> reason_;
  bool watching_ = false;
  std::jthread watch_;  // the last watch thread started; joined before the next one starts
};

}  // namespace ombrelith::alerts
