#pragma once

// What the user is told about the history file itself, in the History
// page's banner and in the notification of each notice: a damaged file set
// aside and replaced, a file of a newer version kept as it was, a full disk,
// a file that can't be opened, a file that keeps getting damaged, recording
// resumed.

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
// The file can't be opened (`reason` says why) and is tried again every
// minute; or it could be opened again.
HistoryNoticeText unavailableNoticeText(const std::string& reason);
HistoryNoticeText reopenedNoticeText();
// Damaged again after its replacements of this run: recording stopped.
HistoryNoticeText keepsGettingDamagedNoticeText();
HistoryNoticeText noticeText(const HistoryNotice& notice);

}  // namespace ombrelith::history
