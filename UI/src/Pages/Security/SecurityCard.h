#pragma once

// One card of the Security page: its title (with an optional button at the
// right), then a column whose content the page rebuilds whenever the reading
// the card shows changes.

#include <QWidget>
#include <functional>
#include <string>

class QHBoxLayout;
class QVBoxLayout;
class QPushButton;

namespace ombrelith::ui {

class SecurityCard : public QWidget {
  Q_OBJECT

 public:
  SecurityCard(const std::string& title, QWidget* parent = nullptr);

  // A button at the right of the title.
  QPushButton* addHeaderButton(const std::string& text, std::function<void()> action);
  // Empties the content; the title stays.
  QVBoxLayout& clearContent();
  QVBoxLayout& content() { return *content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* content_ = nullptr;
  QHBoxLayout* header_ = nullptr;
};

}  // namespace ombrelith::ui
