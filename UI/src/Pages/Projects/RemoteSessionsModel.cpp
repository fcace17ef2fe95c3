/*
 * Keeps the last list of SSH sessions and signals when a read changes it.
 */
#include "UI/Pages/Projects/RemoteSessionsModel.h"

namespace ombrelith::ui {

void RemoteSessionsModel::setSessions(std::vector<core::RemoteSession> sessions) {
  // An empty first list still gets through, since loaded_ is false until then.
  if (loaded_ && sessions == sessions_) return;
  sessions_ = std::move(sessions);
  loaded_ = true;
  emit changed();
}

}  // namespace ombrelith::ui
