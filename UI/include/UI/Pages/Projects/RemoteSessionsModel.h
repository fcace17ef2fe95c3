#pragma once

// The Projects page's remote tab: SSH sessions in and out.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class RemoteSessionSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class RemoteSessionsModel final : public SourcedPageModel<core::RemoteSessionSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
