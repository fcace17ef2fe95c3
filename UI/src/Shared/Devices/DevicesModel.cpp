/*
 * Holds the device details and monthly usage for display; each setter stores its value and emits
 * changed() only when it differs.
 */
#include "UI/Shared/Devices/DevicesModel.h"

#include <utility>

namespace ombrelith::ui {

void DevicesModel::setDetails(std::optional<core::DeskDetails> details) {
  if (details == details_) return;
  details_ = std::move(details);
  emit changed();
}

void DevicesModel::setMonth(std::optional<core::DeskUsage> month) {
  if (month == month_) return;
  month_ = std::move(month);
  emit changed();
}

}  // namespace ombrelith::ui
