#pragma once

// The least form of a sheet whose full content is still to come: its symbol,
// its title and one line saying what it will show, with "Done". A sheet
// opened from a command shows at least this, never nothing. Done, Escape and
// closing the window all end it.

#include <QDialog>
#include <string>
#include <string_view>

class QLabel;

namespace ombrelith::ui {

class PlaceholderSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int sheetWidth = 480;

  PlaceholderSheet(std::string_view symbol, const std::string& title, const std::string& line,
                   QWidget* parent = nullptr);

  QString title() const;
  QString line() const;

 private:
  QLabel* title_ = nullptr;
  QLabel* line_ = nullptr;
};

}  // namespace ombrelith::ui
