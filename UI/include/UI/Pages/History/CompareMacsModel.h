#pragma once

// The History page's comparison of this computer with another one's profile.

#include <QObject>

namespace ombrelith::ui {

class CompareMacsModel final : public QObject {};

}  // namespace ombrelith::ui
