/*
 * Tests the unlock history from the model through its wording to the card that shows it. The model
 * reads from a source, keeps the reading with its time, and the card redraws itself from the
 * model. A refresh hands its work to a runner and the result arrives through the event loop, so
 * each test settles before it looks. The scripted source notes the time of each read, which makes
 * skipped refreshes visible.
 */
#include "UI/Shared/Security/UnlocksCard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "UI/Shared/Security/UnlocksModel.h"

namespace ombrelith::ui {
namespace unlocks_tests {

using core::Date;
using std::chrono::minutes;

// Far enough from the clock's zero that the times counted back from it stay positive.
const Date now = Date{} + std::chrono::hours(24 * 9000);

void settle() {
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
}

// Answers a scripted reading and counts the reads.
class ScriptedUnlocks : public core::UnlockHistorySource {
 public:
  core::UnlockReading unlocks(Date at) override {
    // Keeps the time asked for, so the size of this list is the number of reads.
    asked.push_back(at);
    return answer;
  }
  core::UnlockReading answer = core::UnlockReading::read({});
  std::vector<Date> asked;
};

// Builds a log with the newest first, fingerprints before passwords, ten minutes apart. logOf(9,
// 3) puts fingerprints at 10 to 90 minutes before now and passwords at 100 to 120.
core::UnlockLogReading logOf(int touchID, int password, int failures = 0) {
  core::UnlockLogReading log;
  for (int i = 0; i < touchID + password; ++i)
    log.unlocks.push_back({now - minutes(10 * (i + 1)), i < touchID ? core::UnlockMethod::touchID
                                                                    : core::UnlockMethod::password});
  // A minute apart, counted back from now separately from the unlocks.
  for (int i = 0; i < failures; ++i) log.failures.push_back({now - minutes(i + 1), core::FailedUnlock::Kind::password});
  return log;
}

TEST(UnlocksModel, AReadingIsKeptForFiveMinutesAndAClockSetBackReadsAgain) {
  auto source = std::make_shared<ScriptedUnlocks>();
  UnlocksModel model(source);
  EXPECT_FALSE(model.reading());
  model.refresh(now, {});
  settle();
  ASSERT_TRUE(model.reading());
  EXPECT_EQ(model.readAt(), now);
  // Four minutes is within the five, so the first reading stands and the source is not asked.
  model.refresh(now + minutes(4), {});
  settle();
  EXPECT_EQ(source->asked.size(), 1u);
  model.refresh(now + minutes(6), {});
  settle();
  EXPECT_EQ(source->asked.size(), 2u);
  // The last read was at now plus six minutes, so this one lies six minutes before it.
  model.refresh(now, {});  // earlier than the last read: stale
  settle();
  EXPECT_EQ(source->asked.size(), 3u);
}

TEST(UnlocksModel, NeverTwoReadsAtOnceAndANewSourceEmptiesTheReading) {
  auto source = std::make_shared<ScriptedUnlocks>();
  UnlocksModel model(source);
  std::vector<std::function<void()>> waiting;
  // Keeps the work without running it, which holds the model in the middle of a read.
  const auto held = [&waiting](std::function<void()> work) { waiting.push_back(std::move(work)); };
  model.refresh(now, held);
  model.refresh(now, held);
  EXPECT_TRUE(model.inProgress());
  // The second refresh started nothing: one piece of work is waiting, not two.
  EXPECT_EQ(waiting.size(), 1u);
  // Replaced while reading: the read still completes and is stored.
  model.useSource(std::make_shared<ScriptedUnlocks>());
  // Runs the work started under the earlier source; its result is kept although the source has
  // changed since.
  waiting.front()();
  settle();
  EXPECT_FALSE(model.inProgress());
  EXPECT_TRUE(model.reading());
  model.useSource(source);
  // With no read under way, changing the source drops the reading and its time together, so the
  // next refresh can't take the old one for fresh.
  EXPECT_FALSE(model.reading());
  EXPECT_FALSE(model.readAt());
  // No source at all: the journal cannot be read.
  model.useSource(nullptr);
  model.refresh(now, {});
  settle();
  EXPECT_EQ(model.reading(), core::UnlockReading::unreadable());
}

TEST(UnlocksTexts, SummaryCountsMethodsMostFirst) {
  const auto log = logOf(9, 3);
  EXPECT_EQ(UnlocksTexts::summary(log), "12 unlocks: Fingerprint 9, Password 3");
  // Eight rows at most until all are asked for, so twelve unlocks show as eight.
  EXPECT_EQ(UnlocksTexts::shownUnlocks(log, false).size(), 8u);
  EXPECT_EQ(UnlocksTexts::shownUnlocks(log, true).size(), 12u);
  // Exactly eight fit without being cut.
  EXPECT_EQ(UnlocksTexts::shownUnlocks(logOf(8, 0), false).size(), 8u);
  // Failures have the same limit but no way to show the rest.
  EXPECT_EQ(UnlocksTexts::shownFailures(logOf(1, 0, 12)).size(), 8u);
}

bool hasText(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const auto& text) { return text.find(part) != std::string::npos; });
}

TEST(UnlocksCard, ShowsProgressThenTheReadingWithShowAll) {
  auto source = std::make_shared<ScriptedUnlocks>();
  source->answer = core::UnlockReading::read(logOf(9, 0, 12));
  UnlocksModel model(source);
  UnlocksCard card(model, {});
  // The card exists but is not shown yet, so nothing has been read; showing it is what starts the
  // reading.
  EXPECT_TRUE(hasText(card.texts(), "Reading the journal"));
  card.show();
  settle();
  EXPECT_TRUE(hasText(card.texts(), "9 unlocks: Fingerprint 9"));
  EXPECT_TRUE(hasText(card.texts(), "12 failed attempts found in the journal"));
  // Nine unlocks are one more than the card shows at first, so the button is needed.
  ASSERT_TRUE(card.showAllButton());
  EXPECT_EQ(card.showAllButton()->text(), "Show All");
  card.showAllButton()->click();
  // Asked for afresh after the click, as the card may have replaced its widgets while redrawing.
  ASSERT_TRUE(card.showAllButton());
  EXPECT_EQ(card.showAllButton()->text(), "Show Fewer");

  // Failures but no unlocks: the no-unlocks text and the footnote only.
  core::UnlockLogReading failuresOnly = logOf(0, 0, 2);
  // The new source also clears the stored reading, so the refresh below is sure to read.
  model.useSource(std::make_shared<ScriptedUnlocks>());
  // The cast holds because the source was set to this type just above; the answer must be in place
  // before the refresh asks for it.
  static_cast<ScriptedUnlocks&>(*model.source()).answer = core::UnlockReading::read(failuresOnly);
  model.refresh(now, {});
  settle();
  EXPECT_TRUE(hasText(card.texts(), "No unlocks found in the journal"));
  EXPECT_FALSE(hasText(card.texts(), "failed attempts"));
  EXPECT_TRUE(hasText(card.texts(), "From the journal."));
}

TEST(UnlocksCard, SaysWhyTheJournalIsClosed) {
  using Why = core::UnlockReading::Unreadable::Why;
  auto source = std::make_shared<ScriptedUnlocks>();
  source->answer = core::UnlockReading::unreadable(Why::notPermitted);
  UnlocksModel model(source);
  UnlocksCard card(model, {});
  card.show();
  settle();
  EXPECT_TRUE(hasText(card.texts(), "Only members of the systemd-journal or adm group"));
  model.useSource(std::make_shared<ScriptedUnlocks>());
  static_cast<ScriptedUnlocks&>(*model.source()).answer = core::UnlockReading::unreadable(Why::unknown);
  model.refresh(now, {});
  settle();
  // The earlier reason must be gone, not merely joined by the new text.
  EXPECT_FALSE(hasText(card.texts(), "systemd-journal"));
  EXPECT_TRUE(hasText(card.texts(), "can't read this from the journal"));
}

}  // namespace unlocks_tests

}  // namespace ombrelith::ui
