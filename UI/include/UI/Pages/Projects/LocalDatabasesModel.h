#pragma once

// The Projects page's databases tab: database servers running on this computer.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class LocalDatabaseSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class LocalDatabasesModel final : public SourcedPageModel<core::LocalDatabaseSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
