#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <filesystem>

#include "UI/Foundation/FloatingPanel.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shell/KeyboardLockView.h"

namespace ombrelith::ui {
namespace keyboard_lock_view_tests {

const core::Date lockedAt = core::dateFromReference(800'000'000);

TEST(KeyboardLockView, CountdownRoundsUpAndNeverGoesBelowZero) {
  struct Case {
    double elapsed;
    const char* shown;
  };
  const core::Date endsAt = lockedAt + std::chrono::seconds(300);
  for (const auto& c : {Case{0, "5:00"}, Case{0.5, "5:00"}, Case{1, "4:59"}, Case{290.5, "0:10"}, Case{299.999, "0:01"},
                        Case{300, "0:00"}, Case{4000, "0:00"}}) {
    const auto now = lockedAt + std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(c.elapsed));
    EXPECT_EQ(KeyboardLockView::countdownText(endsAt, now), std::string("Unlocks by itself in ") + c.shown)
        << c.elapsed;
  }
  EXPECT_EQ(KeyboardLockView::countdownText(core::dateFromReference(NAN), lockedAt), "Unlocks by itself in 0:00");
}

TEST(KeyboardLockView, FollowsItsClockAndUnlocksFromTheButton) {
  core::Date now = lockedAt;
  int unlocks = 0;
  KeyboardLockView view(
      lockedAt + std::chrono::seconds(300), [&] { ++unlocks; }, [&] { return now; });
  EXPECT_EQ(view.countdown(), "Unlocks by itself in 5:00");
  now += std::chrono::seconds(61);
  view.tick();
  EXPECT_EQ(view.countdown(), "Unlocks by itself in 3:59");
  view.unlockButton()->click();
  EXPECT_EQ(unlocks, 1);
}

}  // namespace keyboard_lock_view_tests
}  // namespace ombrelith::ui
