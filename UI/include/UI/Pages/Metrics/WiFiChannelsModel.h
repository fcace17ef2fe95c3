#pragma once

// The network tab's crowded-channels card: nearby Wi-Fi networks from a
// scan the user starts.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class WiFiScanSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class WiFiChannelsModel final : public SourcedPageModel<core::WiFiScanSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
