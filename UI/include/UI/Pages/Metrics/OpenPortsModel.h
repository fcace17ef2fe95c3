#pragma once

// The network tab's open ports card: ports of the user's apps that other
// devices can reach.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::projects {
class OpenPortSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class OpenPortsModel final : public SourcedPageModel<projects::OpenPortSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
