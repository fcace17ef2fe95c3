/*
 * Checks that alerts raised while the user is presenting are held back and shown once that ends.
 * The fixture gives the deliverer a presenting source, an on/off switch and a clock that the tests
 * control, and Shown gathers what gets through, both single alerts and summaries. In the fixture's
 * deliverers the watch thread sleeps until it is stopped, so the tests call check() themselves and
 * nothing happens between steps. Only the last test uses real time, to see the thread release an
 * alert without help.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "Alerts/HoldingDeliverer.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::alerts {
namespace holding_deliverer_tests {

using core::AlertRule;
using core::PresentingReason;

// Locked because a deliverer's watch thread can ask for the reason while the test changes it.
class SwitchablePresenting final : public core::PresentingSource {
 public:
  std::optional<PresentingReason> reason() override {
    std::lock_guard lock(mutex_);
    return reason_;
  }
  void set(std::optional<PresentingReason> reason) {
    std::lock_guard lock(mutex_);
    reason_ = reason;
  }

 private:
  std::mutex mutex_;
  std::optional<PresentingReason> reason_;
};

// What reached the notifications: "alert <title>" or "summary <title>|<body>".
struct Shown {
  std::mutex mutex;
  std::vector<std::string> items;
  bool failSummary = false;
  void add(std::string item) {
    std::lock_guard lock(mutex);
    items.push_back(std::move(item));
  }
  // Empties the list as it reads it, so an expectation covers just what was shown since the
  // previous call.
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return std::exchange(items, {});
  }
};

class ShownDeliverer final : public core::AlertDeliverer {
 public:
  explicit ShownDeliverer(std::shared_ptr<Shown> shown) : shown_(std::move(shown)) {}
  std::expected<void, core::DeliveryError> deliver(const core::Alert& alert) override {
    shown_->add("alert " + alert.title);
    return {};
  }

 private:
  std::shared_ptr<Shown> shown_;
};

// The minute sets the alert's own date, which orders the summary. It is separate from clockNanos,
// which measures how long alerts have been held.
core::Alert heldAlert(std::string title, double minute, AlertRule rule = AlertRule::highCPU) {
  return {core::UUID::random(),
          rule,
          {"com.a", "A", std::nullopt, "app", core::AppIdentity::Kind::app},
          core::ReferenceClock::fromUnixSeconds(1'800'000'000 + minute * 60),
          std::move(title),
          "body"};
}

class HoldingDelivererTest : public ::testing::Test {
 protected:
  std::shared_ptr<Shown> shown = std::make_shared<Shown>();
  std::shared_ptr<SwitchablePresenting> presenting = std::make_shared<SwitchablePresenting>();
  std::atomic<bool> enabled{true};
  // The continuous clock as the test sets it; the watch thread's waits last
  // until the deliverer stops it, so the test runs every check itself.
  std::atomic<std::int64_t> clockNanos{1'000'000'000'000};

  std::unique_ptr<HoldingDeliverer> holding(HoldingDeliverer::Timing timing) {
    return std::make_unique<HoldingDeliverer>(
        std::make_shared<ShownDeliverer>(shown), presenting, [this] { return enabled.load(); },
        HoldingDeliverer::appCheckEvery, HoldingDeliverer::appLongest,
        [this](const std::string& title, const std::string& body) -> std::expected<void, core::DeliveryError> {
          if (shown->failSummary) return std::unexpected(core::DeliveryError{"service gone"});
          shown->add("summary " + title + "|" + body);
          return {};
        },
        std::move(timing));
  }
  std::unique_ptr<HoldingDeliverer> holding() {
    return holding({[this] { return HoldingDeliverer::Instant(core::Duration(clockNanos.load())); },
                    [](core::Duration, std::stop_token stop) {
                      std::mutex mutex;
                      std::condition_variable_any never;
                      std::unique_lock lock(mutex);
                      // The predicate is never true and nothing notifies the condition variable,
                      // so the stop token alone ends this wait. Without that, destroying the
                      // deliverer would block.
                      never.wait(lock, stop, [] { return false; });
                      return false;
                    }});
  }
  void advance(core::Duration by) { clockNanos += by.count(); }
};

TEST_F(HoldingDelivererTest, PassesThroughWhenOffNotPresentingOrForAStartupItem) {
  auto deliverer = holding();
  ASSERT_TRUE(deliverer->deliver(heldAlert("one", 0)));
  presenting->set(PresentingReason::presenting);
  enabled = false;
  ASSERT_TRUE(deliverer->deliver(heldAlert("two", 1)));
  enabled = true;
  ASSERT_TRUE(deliverer->deliver(heldAlert("startup", 2, AlertRule::newStartupItem)));
  // Holding counts as a successful delivery for the caller: the result is good although nothing is
  // shown yet.
  ASSERT_TRUE(deliverer->deliver(heldAlert("held", 3)));
  EXPECT_EQ(shown->taken(), (std::vector<std::string>{"alert one", "alert two", "alert startup"}));
  EXPECT_EQ(deliverer->heldCount(), 1u);
  EXPECT_TRUE(deliverer->isWatching());

  // Switched off while holding: later alerts pass, the held one still waits.
  enabled = false;
  ASSERT_TRUE(deliverer->deliver(heldAlert("later", 4)));
  EXPECT_EQ(shown->taken(), std::vector<std::string>{"alert later"});
  presenting->set(std::nullopt);
  EXPECT_TRUE(deliverer->check());
  EXPECT_EQ(shown->taken(), std::vector<std::string>{"alert held"});  // one alert: itself, no summary
  EXPECT_FALSE(deliverer->isWatching());

  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  const auto enabledByPreference = HoldingDeliverer::enabledBy(preferences);
  EXPECT_TRUE(enabledByPreference());
  // The text "false" is not a boolean, so the setting stays at its default of on. The same
  // function object then sees the boolean, so the preference is read at each call.
  ASSERT_TRUE(preferences.setText("holdsAlertsWhilePresenting", "false"));
  EXPECT_TRUE(enabledByPreference());
  ASSERT_TRUE(preferences.setBool("holdsAlertsWhilePresenting", false));
  EXPECT_FALSE(enabledByPreference());
}

TEST_F(HoldingDelivererTest, SummarisesSeveralByTheFirstReasonNewestFirst) {
  auto deliverer = holding();
  presenting->set(PresentingReason::call);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(deliverer->deliver(heldAlert("t" + std::to_string(i), i)));
  // A change of reason while alerts are held doesn't alter the summary, which goes by the reason
  // at the first held alert.
  presenting->set(PresentingReason::presenting);
  ASSERT_TRUE(deliverer->deliver(heldAlert("t2", 2)));
  EXPECT_FALSE(deliverer->check());  // still presenting: nothing yet
  presenting->set(std::nullopt);
  EXPECT_TRUE(deliverer->check());
  EXPECT_EQ(shown->taken(), std::vector<std::string>{"summary 3 alerts while you were on a call|t2\nt1\nt0"});

  presenting->set(PresentingReason::mirroring);
  // Delivered out of order to show that the alerts' dates decide, not their arrival. Four titles
  // are listed, t5 down to t2, and the remaining 6 - 4 = 2 become a count. Mirroring is worded as
  // presenting.
  for (int i : {3, 0, 5, 1, 4, 2}) ASSERT_TRUE(deliverer->deliver(heldAlert("t" + std::to_string(i), i)));
  presenting->set(std::nullopt);
  EXPECT_TRUE(deliverer->check());
  EXPECT_EQ(shown->taken(), std::vector<std::string>{
                                "summary 6 alerts while you were presenting|t5\nt4\nt3\nt2\nAnd 2 more in Alerts."});
}

TEST_F(HoldingDelivererTest, GivesUpAfterTheLongestHoldCountingSleepUntilThePresentingEnds) {
  auto deliverer = holding();
  presenting->set(PresentingReason::presenting);
  ASSERT_TRUE(deliverer->deliver(heldAlert("a", 0)));
  advance(std::chrono::minutes(30));
  ASSERT_TRUE(deliverer->deliver(heldAlert("b", 30)));
  // The clock moved on while the machine slept: that time counts.
  advance(std::chrono::minutes(89) + std::chrono::seconds(59));
  // 30 minutes plus 89:59 make 1:59:59 since the first alert, one second under the limit. The
  // second alert, held for less time, did not restart the count.
  EXPECT_FALSE(deliverer->check());
  EXPECT_TRUE(shown->taken().empty());
  advance(std::chrono::seconds(1));
  // False although the summary goes out here: check() returns true when the presenting has ended,
  // not when something was shown.
  EXPECT_FALSE(deliverer->check());
  EXPECT_TRUE(deliverer->hasGivenUp());
  EXPECT_EQ(shown->taken(), std::vector<std::string>{"summary 2 alerts while you were presenting|b\na"});

  ASSERT_TRUE(deliverer->deliver(heldAlert("c", 130)));
  EXPECT_EQ(shown->taken(), std::vector<std::string>{"alert c"});
  // Having given up, the deliverer lets alerts straight through, and further checks must not
  // repeat the summary.
  EXPECT_FALSE(deliverer->check());
  EXPECT_TRUE(shown->taken().empty());

  // The end of the presenting clears the given-up state, so the next episode holds alerts from the
  // start again.
  presenting->set(std::nullopt);
  EXPECT_TRUE(deliverer->check());
  EXPECT_FALSE(deliverer->hasGivenUp());
  presenting->set(PresentingReason::presenting);
  ASSERT_TRUE(deliverer->deliver(heldAlert("d", 200)));
  EXPECT_EQ(deliverer->heldCount(), 1u);
  EXPECT_TRUE(shown->taken().empty());
}

TEST_F(HoldingDelivererTest, AFailedSummaryIsLoggedAndHoldingGoesOn) {
  testing::LogCapture log("alerts", "holding");
  auto deliverer = holding();
  shown->failSummary = true;
  presenting->set(PresentingReason::presenting);
  ASSERT_TRUE(deliverer->deliver(heldAlert("a", 0)));
  // It takes two alerts to reach the failing summary callback, as a single one would go out
  // through the ordinary deliverer.
  ASSERT_TRUE(deliverer->deliver(heldAlert("b", 1)));
  presenting->set(std::nullopt);
  EXPECT_TRUE(deliverer->check());
  EXPECT_EQ(log.count("Couldn't deliver held alerts: service gone"), 1u);
  // The alerts are dropped after the failure, not kept for another try.
  EXPECT_EQ(deliverer->heldCount(), 0u);

  presenting->set(PresentingReason::call);
  ASSERT_TRUE(deliverer->deliver(heldAlert("c", 2)));
  EXPECT_EQ(deliverer->heldCount(), 1u);
  EXPECT_TRUE(deliverer->isWatching());
}

TEST_F(HoldingDelivererTest, TheWatchThreadReleasesOnItsOwn) {
  auto timing = HoldingDeliverer::Timing::continuous();
  auto deliverer = std::make_unique<HoldingDeliverer>(
      std::make_shared<ShownDeliverer>(shown), presenting, [] { return true; }, std::chrono::milliseconds(5),
      std::chrono::hours(2),
      [](const std::string&, const std::string&) -> std::expected<void, core::DeliveryError> { return {}; }, timing);
  presenting->set(PresentingReason::presenting);
  ASSERT_TRUE(deliverer->deliver(heldAlert("a", 0)));
  presenting->set(std::nullopt);
  // Waits at most 2'000 * 5 ms = 10 seconds and leaves as soon as the watch ends, so a slow
  // machine has time and a quick one loses none.
  for (int i = 0; i < 2'000 && deliverer->isWatching(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(deliverer->isWatching());
  // Read without a further wait, so the deliverer has to show the alert before isWatching() turns
  // false.
  EXPECT_EQ(shown->taken(), std::vector<std::string>{"alert a"});

  // A second episode gets a new watch.
  presenting->set(PresentingReason::call);
  // The call goes on until the end of the test, so the checks every 5 ms leave this alert held.
  ASSERT_TRUE(deliverer->deliver(heldAlert("b", 1)));
  EXPECT_TRUE(deliverer->isWatching());
  deliverer.reset();  // stops the watch; nothing more is shown
  EXPECT_TRUE(shown->taken().empty());
}

}  // namespace holding_deliverer_tests
}  // namespace ombrelith::alerts
