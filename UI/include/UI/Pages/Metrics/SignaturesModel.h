#pragma once

// The CPU tab's code signers card: who made what is running.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::projects {
class CodeSignatureSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class SignaturesModel final : public SourcedPageModel<projects::CodeSignatureSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
