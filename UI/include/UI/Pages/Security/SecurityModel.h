#pragma once

// The Security page: the computer's protections, rebuilt by the hub over each
// new security source.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class SecuritySource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class SecurityModel final : public SourcedPageModel<core::SecuritySource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
