#pragma once

// The Projects page's glance at each project.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class ProjectGlanceSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class ProjectGlanceModel final : public SourcedPageModel<core::ProjectGlanceSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
