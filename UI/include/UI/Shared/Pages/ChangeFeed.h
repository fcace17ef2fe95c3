#pragma once

// A change a page follows in something it does not own (settings the app
// keeps, a model the app rebuilds over a new source, swapped sources): the
// owner calls `slot` in the receiver's context after each change, for as
// long as the receiver lives.

#include <functional>

#include "UI/Foundation/Required.h"

class QObject;

namespace ombrelith::ui {

using ChangeFeed = Required<std::function<void(QObject& receiver, std::function<void()> slot)>>;

}  // namespace ombrelith::ui
