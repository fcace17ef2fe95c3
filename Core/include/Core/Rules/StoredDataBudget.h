#pragma once

// The data budget the Network tab's editor keeps in the preferences, as the
// data budget alert and the editor itself read it.

#include <optional>
#include <string_view>

#include "Core/Rules/DataBudget.h"

namespace ombrelith::core {

class Preferences;

inline constexpr std::string_view dataBudgetKey = "network.dataBudget";

// The stored budget, or none when the key is missing or does not hold a
// budget (both members, a finite allowance and a whole reset day).
std::optional<DataBudget> storedDataBudget(const Preferences& defaults);

}  // namespace ombrelith::core
