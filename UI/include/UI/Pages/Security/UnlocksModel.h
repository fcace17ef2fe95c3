#pragma once

// The Security page's unlock history card.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class UnlockHistorySource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class UnlocksModel final : public SourcedPageModel<core::UnlockHistorySource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
