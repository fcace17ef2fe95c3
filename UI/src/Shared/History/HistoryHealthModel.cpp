#include "UI/Shared/History/HistoryHealthModel.h"

#include <utility>

#include "History/HistoryNoticeTexts.h"

namespace ombrelith::ui {

void HistoryHealthModel::setDamaged(std::string damagedCopy) {
  if (damagedCopy_ == damagedCopy) return;
  damagedCopy_ = std::move(damagedCopy);
  emit changed();
}

void HistoryHealthModel::setNewerVersion(std::string keptCopy) {
  if (newerVersionCopy_ == keptCopy) return;
  newerVersionCopy_ = std::move(keptCopy);
  emit changed();
}

void HistoryHealthModel::setDisk(Disk state) {
  if (disk_ == state) return;
  disk_ = state;
  emit changed();
}

std::vector<HistoryHealthMessage> HistoryHealthModel::messages() const {
  std::vector<HistoryHealthMessage> out;
  if (damagedCopy_) out.push_back(damagedMessage(*damagedCopy_));
  if (newerVersionCopy_) out.push_back(newerVersionMessage(*newerVersionCopy_));
  if (disk_ != Disk::fine) out.push_back(diskMessage(disk_));
  return out;
}

// The texts are the history's own: the notification of each notice says the same.
HistoryHealthMessage HistoryHealthModel::damagedMessage(const std::string& damagedCopy) {
  auto text = history::damagedNoticeText(damagedCopy);
  return {std::move(text.title), std::move(text.detail)};
}

HistoryHealthMessage HistoryHealthModel::newerVersionMessage(const std::string& keptCopy) {
  auto text = history::newerVersionNoticeText(keptCopy);
  return {std::move(text.title), std::move(text.detail)};
}

HistoryHealthMessage HistoryHealthModel::diskMessage(Disk state) {
  auto text = history::diskNoticeText(state != Disk::resumed);
  return {std::move(text.title), std::move(text.detail)};
}

}  // namespace ombrelith::ui
