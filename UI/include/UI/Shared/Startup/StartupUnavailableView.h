#pragma once

// What the Startup page shows where there is nothing to list: a large
// symbol, a title and a line of explanation, centred, with an optional
// button under them ("Try Again"). The details column's empty state uses
// it too.

#include <QWidget>
#include <string>

class QPushButton;

namespace ombrelith::ui {

class StartupUnavailableView : public QWidget {
  Q_OBJECT

 public:
  StartupUnavailableView(std::string symbol, const std::string& title, const std::string& description,
                         const std::string& button = {}, QWidget* parent = nullptr);

  QPushButton* button() const { return button_; }
  const QString& titleText() const { return title_; }

 private:
  QString title_;
  QPushButton* button_ = nullptr;
};

}  // namespace ombrelith::ui
