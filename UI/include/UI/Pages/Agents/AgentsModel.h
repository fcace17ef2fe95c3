#pragma once

// The Agents page: the coding agents at work, read from the agent source.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class AgentSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AgentsModel final : public SourcedPageModel<core::AgentSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
