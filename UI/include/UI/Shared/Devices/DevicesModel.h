#pragma once

// What the Devices page shows: the latest reading of the desk and the desk's
// use over the last 30 days. Storing a value equal to the one held changes
// nothing; only a different one is announced.

#include <optional>

#include "Core/Analyses/DeskDetails.h"
#include "Core/Analyses/DeskUsage.h"
#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::core {
class DeskSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class DevicesModel final : public SourcedPageModel<core::DeskSource> {
  Q_OBJECT

 public:
  using SourcedPageModel::SourcedPageModel;

  const std::optional<core::DeskDetails>& details() const { return details_; }
  const std::optional<core::DeskUsage>& month() const { return month_; }
  void setDetails(std::optional<core::DeskDetails> details);
  void setMonth(std::optional<core::DeskUsage> month);

 signals:
  void changed();

 private:
  std::optional<core::DeskDetails> details_;
  std::optional<core::DeskUsage> month_;
};

}  // namespace ombrelith::ui
