#pragma once

// The network tab's current connection (network, addresses, router, Wi-Fi
// signal), kept by the hub for every view that shows it.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class NetworkDetailsSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class NetworkDetailsModel final : public SourcedPageModel<core::NetworkDetailsSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
