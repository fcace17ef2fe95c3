#pragma once

// The Projects page's developer tools.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::projects {
class DevToolSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class DevToolsModel final : public SourcedPageModel<projects::DevToolSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
