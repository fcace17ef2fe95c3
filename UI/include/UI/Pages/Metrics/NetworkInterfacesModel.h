#pragma once

// The network tab's list of network interfaces, kept by the hub for every
// view that shows it.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class NetworkInterfacesSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class NetworkInterfacesModel final : public SourcedPageModel<core::NetworkInterfacesSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
