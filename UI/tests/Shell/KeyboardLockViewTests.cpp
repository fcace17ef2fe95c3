/*
 * Checks the keyboard lock panel: the countdown wording for a given end and time, the view's use
 * of its clock and unlock callback, and the layout of its texts. Time is passed in throughout, so
 * no test waits for seconds to go by.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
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
  // Part seconds round up: 290.5 s leaves 9.5, shown as 0:10, and 299.999 s still shows 0:01. Zero
  // appears only once the end is reached, and stays there afterwards.
  for (const auto& c : {Case{0, "5:00"}, Case{0.5, "5:00"}, Case{1, "4:59"}, Case{290.5, "0:10"}, Case{299.999, "0:01"},
                        Case{300, "0:00"}, Case{4000, "0:00"}}) {
    const auto now = lockedAt + std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(c.elapsed));
    EXPECT_EQ(KeyboardLockView::countdownText(endsAt, now), std::string("Unlocks by itself in ") + c.shown)
        << c.elapsed;
  }
  // An end time that is not a number reads as zero left.
  EXPECT_EQ(KeyboardLockView::countdownText(core::dateFromReference(NAN), lockedAt), "Unlocks by itself in 0:00");
}

TEST(KeyboardLockView, FollowsItsClockAndUnlocksFromTheButton) {
  core::Date now = lockedAt;
  int unlocks = 0;
  // Both callbacks hold references, so now and unlocks have to outlive the view.
  KeyboardLockView view(
      lockedAt + std::chrono::seconds(300), [&] { ++unlocks; }, [&] { return now; });
  EXPECT_EQ(view.countdown(), "Unlocks by itself in 5:00");
  now += std::chrono::seconds(61);
  // Changing now alone leaves the text as it was until a tick reads the clock. 300 − 61 leaves 239
  // s, or 3:59.
  view.tick();
  EXPECT_EQ(view.countdown(), "Unlocks by itself in 3:59");
  view.unlockButton()->click();
  EXPECT_EQ(unlocks, 1);
}

TEST(KeyboardLockView, EveryTextKeepsTheHeightOfItsLinesInThePanel) {
  FloatingPanel panel(Tokens::Radius::xxl);
  panel.setContent(new KeyboardLockView(
      lockedAt + std::chrono::seconds(300), [] {}, [] { return lockedAt; }));
  panel.show();
  // Handling one round of events can post further layout work, so several rounds run before
  // heights are measured.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  auto labels = panel.findChildren<QLabel*>();
  labels.removeIf([](const QLabel* label) { return label->text().isEmpty(); });
  std::sort(labels.begin(), labels.end(), [](const QLabel* a, const QLabel* b) { return a->y() < b->y(); });
  ASSERT_GE(labels.size(), 3);
  EXPECT_EQ(labels[0]->text(), "Keyboard locked for cleaning");
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const auto* label = labels[i];
    // A wrapped text's height depends on the width it was given, so its size hint would not tell
    // how many lines it takes.
    const int lines = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
    EXPECT_GE(label->height(), lines) << label->text().toStdString();
    // Each text ends above the next one.
    if (i + 1 < labels.size() && labels[i + 1]->parentWidget() == label->parentWidget()) {
      // Positions are relative to the parent, so only neighbours that share one can be compared.
      EXPECT_LE(label->geometry().bottom(), labels[i + 1]->geometry().top()) << label->text().toStdString();
    }
  }
}

}  // namespace keyboard_lock_view_tests
}  // namespace ombrelith::ui
