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

void HistoryHealthModel::setRecording(Recording state, std::string reason) {
  if (recording_ == state && reason_ == reason) return;
  recording_ = state;
  reason_ = std::move(reason);
  emit changed();
}

std::vector<HistoryHealthMessage> HistoryHealthModel::messages() const {
  std::vector<HistoryHealthMessage> out;
  if (damagedCopy_) out.push_back(damagedMessage(*damagedCopy_));
  if (newerVersionCopy_) out.push_back(newerVersionMessage(*newerVersionCopy_));
  if (recording_ != Recording::fine) out.push_back(recordingMessage(recording_, reason_));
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

HistoryHealthMessage HistoryHealthModel::recordingMessage(Recording state, const std::string& reason) {
  switch (state) {
    case Recording::resumed:
      return {uiText("History is being recorded again"),
              uiText("What happened while the disk was full wasn't recorded.")};
    case Recording::unavailable:
      return {uiText("History isn't being recorded: its file can't be opened"),
              uiText("Ombrelith couldn't open its history (%@). What happens until it can is lost. It tries again "
                     "every minute.",
                     reason)};
    case Recording::reopened:
      return {uiText("History is being recorded again"),
              uiText("What happened while its file couldn't be opened wasn't recorded.")};
    case Recording::stopped:
      return {uiText("History keeps getting damaged, so Ombrelith has stopped recording it for now"),
              uiText("It was damaged again after being replaced several times since Ombrelith started, which can "
                     "mean the disk is failing. What happens until Ombrelith starts again isn't recorded: check the "
                     "disk, then quit and reopen Ombrelith to start a new history.")};
    case Recording::fine:
    case Recording::full:
      break;
  }
  return {uiText("History isn't being recorded: the disk is full"),
          uiText("What happens until there's free space again is lost. Recording resumes by itself.")};
}

}  // namespace ombrelith::ui
