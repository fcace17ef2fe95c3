#pragma once

// The build times card of the History page.

#include <QObject>

namespace ombrelith::ui {

class BuildsModel final : public QObject {};

}  // namespace ombrelith::ui
