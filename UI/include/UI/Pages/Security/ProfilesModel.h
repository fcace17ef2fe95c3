#pragma once

// The Security page's configuration profiles.
// Until its page is built it holds the source and nothing read from it.

#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class ProfilesSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class ProfilesModel final : public SourcedPageModel<core::ProfilesSource> {
 public:
  using SourcedPageModel::SourcedPageModel;
};

}  // namespace ombrelith::ui
