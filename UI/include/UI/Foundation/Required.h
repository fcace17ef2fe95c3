#pragma once

// The interface's services structs name their required hooks as the app's
// controls do: core::Required (Core/Foundation/Required.h).

#include "Core/Foundation/Required.h"

namespace ombrelith::ui {

template <class F>
using Required = core::Required<F>;

}  // namespace ombrelith::ui
