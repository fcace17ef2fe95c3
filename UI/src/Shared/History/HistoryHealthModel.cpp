/*
 * Holds three independent conditions, a damaged copy, a newer-version copy and a recording state
 * with its reason, and turns those that are set into messages of a title and a detail. Each setter
 * compares first and emits changed() only on a real difference, so a listener that asks for
 * messages() again is not woken for nothing. The list is built afresh on each call, in a fixed
 * order, and is empty while nothing is wrong.
 */
#include "UI/Shared/History/HistoryHealthModel.h"

#include <utility>

#include "History/HistoryNoticeTexts.h"

namespace ombrelith::ui {

void HistoryHealthModel::setDamaged(std::string damagedCopy) {
  // An optional without a value is unequal to any string, so the first call gets through even with
  // an empty string, and messages() lists the notice from then on.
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
  // The reason is handed on for each state, but recordingMessage() uses it for unavailable alone.
  if (recording_ != Recording::fine) out.push_back(recordingMessage(recording_, reason_));
  return out;
}

namespace {

HistoryHealthMessage healthMessage(history::HistoryNoticeText text) {
  return {std::move(text.title), std::move(text.detail)};
}

}  // namespace

// The texts are the history's own: the notification of each notice says the same.
HistoryHealthMessage HistoryHealthModel::damagedMessage(const std::string& damagedCopy) {
  return healthMessage(history::damagedNoticeText(damagedCopy));
}

HistoryHealthMessage HistoryHealthModel::newerVersionMessage(const std::string& keptCopy) {
  return healthMessage(history::newerVersionNoticeText(keptCopy));
}

HistoryHealthMessage HistoryHealthModel::recordingMessage(Recording state, const std::string& reason) {
  switch (state) {
    case Recording::resumed:
      return healthMessage(history::diskNoticeText(false));
    case Recording::unavailable:
      return healthMessage(history::unavailableNoticeText(reason));
    case Recording::reopened:
      return healthMessage(history::reopenedNoticeText());
    case Recording::stopped:
      return healthMessage(history::keepsGettingDamagedNoticeText());
    case Recording::fine:
    case Recording::full:
      break;
  }
  // Reached by full, and by fine, which messages() filters out before the call.
  return healthMessage(history::diskNoticeText(true));
}

}  // namespace ombrelith::ui
