/*
 * Turns a history notice into the pair of localized texts shown for it. noticeText picks a builder
 * by the notice's kind and hands it the one detail its wording needs, a kept copy's path or a
 * reason, or nothing. Each builder looks up both of its texts through historyText and keeps no
 * state, so the calls can come in any order.
 */
#include "History/HistoryNoticeTexts.h"

#include "Core/Foundation/Localized.h"
#include "History/SQLiteHistoryStore.h"

namespace ombrelith::history {

namespace {

// The key is the English sentence itself, so rewording one here also changes what is looked up in
// the catalog. A key with %@ comes with one argument for it.
template <class... Args>
std::string historyText(std::string_view key, Args&&... args) {
  return core::localizedIn(core::StringsCatalog::forModule("History"), key, std::forward<Args>(args)...);
}

}  // namespace

HistoryNoticeText damagedNoticeText(const std::string& damagedCopy) {
  return {historyText("History was damaged and has been replaced"),
          historyText("Recording goes on in a new history. The damaged copy is kept at %@.", damagedCopy)};
}

HistoryNoticeText newerVersionNoticeText(const std::string& keptCopy) {
  return {historyText("History was written by a newer version of Ombrelith"),
          historyText("This version can't record into it, so it was kept unchanged at %@ and recording goes on in a "
                      "new history.",
                      keptCopy)};
}

// One flag covers both ends of an outage: true while the disk is full, false once recording has
// resumed.
HistoryNoticeText diskNoticeText(bool full) {
  if (!full)
    return {historyText("History is being recorded again"),
            historyText("What happened while the disk was full wasn't recorded.")};
  return {historyText("History isn't being recorded: the disk is full"),
          historyText("What happens until there's free space again is lost. Recording resumes by itself.")};
}

HistoryNoticeText unavailableNoticeText(const std::string& reason) {
  return {historyText("History isn't being recorded: its file can't be opened"),
          historyText("Ombrelith couldn't open its history (%@). What happens until it can is lost. It tries again "
                      "every minute.",
                      reason)};
}

// The first text uses the same key as the one for a disk with space again; only the second tells
// the two causes apart.
HistoryNoticeText reopenedNoticeText() {
  return {historyText("History is being recorded again"),
          historyText("What happened while its file couldn't be opened wasn't recorded.")};
}

// Unlike the full disk and the unopenable file, this state promises no retry: the text asks for a
// restart.
HistoryNoticeText keepsGettingDamagedNoticeText() {
  return {historyText("History keeps getting damaged, so Ombrelith has stopped recording it for now"),
          historyText("It was damaged again after being replaced several times since Ombrelith started, which can "
                      "mean the disk is failing. What happens until Ombrelith starts again isn't recorded: check the "
                      "disk, then quit and reopen Ombrelith to start a new history.")};
}

HistoryNoticeText noticeText(const HistoryNotice& notice) {
  using Kind = HistoryNotice::Kind;
  switch (notice.kind) {
    case Kind::damaged:
      return damagedNoticeText(notice.keptCopy.string());
    case Kind::newerVersion:
      return newerVersionNoticeText(notice.keptCopy.string());
    case Kind::diskFull:
      return diskNoticeText(true);
    case Kind::unavailable:
      return unavailableNoticeText(notice.reason);
    case Kind::reopened:
      return reopenedNoticeText();
    case Kind::keepsGettingDamaged:
      return keepsGettingDamagedNoticeText();
    // Leaves the switch for the return below it, which also gives a kind outside the listed ones a
    // text.
    case Kind::resumed:
      break;
  }
  return diskNoticeText(false);
}

}  // namespace ombrelith::history
