#pragma once

// The unused-apps sheet: apps open but not used lately. Until the sheet is
// built it holds only whether it is presented.

#include <QObject>

namespace ombrelith::ui {

class UnusedAppsModel final : public QObject {
 public:
  bool isPresented = false;
};

}  // namespace ombrelith::ui
