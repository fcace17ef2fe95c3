#pragma once

// The Storage page's Photos library card.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class PhotosLibrarySource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PhotosLibraryModel final : public SourcedPageModel<core::PhotosLibrarySource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
