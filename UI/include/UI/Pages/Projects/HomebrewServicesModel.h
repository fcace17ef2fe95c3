#pragma once

// The Projects page's services tab: the package manager's background services.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::projects {
class HomebrewServiceSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class HomebrewServicesModel final : public SourcedPageModel<projects::HomebrewServiceSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
