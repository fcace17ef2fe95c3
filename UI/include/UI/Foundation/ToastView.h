#pragma once

// A small capsule with one line of plain text, shown over the bottom of a
// page to tell how an action went. The page decides when it shows and what
// it says; the view only draws it in the scheme's colours.

#include <QLabel>
#include <string>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class ToastView : public QLabel {
  Q_OBJECT

 public:
  explicit ToastView(QWidget* parent = nullptr);

  void setToastText(const std::string& text);
  void setScheme(ColorScheme scheme);
  // Puts itself centred at the bottom of its parent, inside its margin.
  void place();

 private:
  ColorScheme scheme_;
};

}  // namespace ombrelith::ui
