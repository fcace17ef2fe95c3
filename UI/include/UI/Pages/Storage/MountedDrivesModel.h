#pragma once

// The external and network drives (the Storage page's drive cards, also on
// the disk tab).
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class MountedDriveSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class MountedDrivesModel final : public SourcedPageModel<core::MountedDriveSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
