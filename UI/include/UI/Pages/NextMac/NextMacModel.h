#pragma once

// The next-computer report: whether it is presented and over how many days
// of history it advises.

#include <QObject>

namespace ombrelith::ui {

class NextMacModel final : public QObject {
 public:
  bool isPresented = false;
  int days = 30;
};

}  // namespace ombrelith::ui
