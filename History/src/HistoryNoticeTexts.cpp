#include "History/HistoryNoticeTexts.h"

#include "Core/Foundation/Localized.h"
#include "History/SQLiteHistoryStore.h"

namespace ombrelith::history {

namespace {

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

HistoryNoticeText diskNoticeText(bool full) {
  if (!full)
    return {historyText("History is being recorded again"),
            historyText("What happened while the disk was full wasn't recorded.")};
  return {historyText("History isn't being recorded: the disk is full"),
          historyText("What happens until there's free space again is lost. Recording resumes by itself.")};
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
    case Kind::resumed:
      break;
  }
  return diskNoticeText(false);
}

}  // namespace ombrelith::history
