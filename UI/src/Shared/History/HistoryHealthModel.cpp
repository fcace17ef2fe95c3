#include "UI/Shared/History/HistoryHealthModel.h"

#include "Foundation/Texts.h"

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

HistoryHealthMessage HistoryHealthModel::damagedMessage(const std::string& damagedCopy) {
  return {uiText("History was damaged and has been replaced"),
          uiText("Recording goes on in a new history. The damaged copy is kept at %@.", damagedCopy)};
}

HistoryHealthMessage HistoryHealthModel::newerVersionMessage(const std::string& keptCopy) {
  return {uiText("History was written by a newer version of Ombrelith"),
          uiText("This version can't record into it, so it was kept unchanged at %@ and recording goes on in a new "
                 "history.",
                 keptCopy)};
}

HistoryHealthMessage HistoryHealthModel::diskMessage(Disk state) {
  if (state == Disk::resumed)
    return {uiText("History is being recorded again"),
            uiText("What happened while the disk was full wasn't recorded.")};
  return {uiText("History isn't being recorded: the disk is full"),
          uiText("What happens until there's free space again is lost. Recording resumes by itself.")};
}

}  // namespace ombrelith::ui
