#pragma once

// What the user is told about the history file itself, in the History
// page's banner and in the notification of each notice: a damaged file set
// aside and replaced, a file of a newer version kept as it was, a full disk,
// recording resumed.

#include <string>

namespace ombrelith::history {

struct HistoryNotice;

struct HistoryNoticeText {
  std::string title;
  std::string detail;

  friend bool operator==(const HistoryNoticeText&, const HistoryNoticeText&) = default;
};

HistoryNoticeText damagedNoticeText(const std::string& damagedCopy);
HistoryNoticeText newerVersionNoticeText(const std::string& keptCopy);
// The disk full (`full`), or recording resumed after it was.
HistoryNoticeText diskNoticeText(bool full);
HistoryNoticeText noticeText(const HistoryNotice& notice);

}  // namespace ombrelith::history
