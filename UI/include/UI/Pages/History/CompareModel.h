#pragma once

// The History page's comparison of two days.

#include <QObject>

namespace ombrelith::ui {

class CompareModel final : public QObject {};

}  // namespace ombrelith::ui
