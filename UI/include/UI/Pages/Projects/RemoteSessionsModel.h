#pragma once

// The Projects page's SSH tab: the ssh sessions and tunnels running from this
// computer, as the source last listed them. The hub builds a new model when
// its source is replaced, so a model starts not loaded and stays loaded once
// an answer came.

#include <functional>
#include <vector>

#include "Core/Network/RemoteSession.h"
#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::ui {

class RemoteSessionsModel final : public SourcedPageModel<core::RemoteSessionSource> {
  Q_OBJECT

 public:
  using SourcedPageModel::SourcedPageModel;

  const std::vector<core::RemoteSession>& sessions() const { return sessions_; }
  bool isLoaded() const { return loaded_; }
  // Stores an answer; announces only a different list, or the first answer.
  void setSessions(std::vector<core::RemoteSession> sessions);

 signals:
  void changed();

 private:
  std::vector<core::RemoteSession> sessions_;
  bool loaded_ = false;
};

}  // namespace ombrelith::ui
