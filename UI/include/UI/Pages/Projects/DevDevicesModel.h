#pragma once

// The Projects page's simulators tab: simulators and emulators.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::projects {
class DevDeviceSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class DevDevicesModel final : public SourcedPageModel<projects::DevDeviceSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
