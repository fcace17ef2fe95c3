#pragma once

// The pieces the Alerts and Checkup pages build their lists from: a card
// that stacks rows with hairlines between them, the row of a badge with a
// title, a detail and a chevron that shows under the pointer, and the
// centred empty state with its symbol, texts and actions.

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>

namespace ombrelith::ui {

class SymbolBadge;

class AlertsCard : public QFrame {
  Q_OBJECT

 public:
  explicit AlertsCard(QWidget* parent = nullptr);
  QVBoxLayout& column() { return *column_; }
  // Adds a row; with an action the whole row takes clicks and carries the
  // hint as its tooltip and accessible description.
  void addRow(QWidget* content, std::function<void()> action, const std::string& hint);
  int rowCount() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* column_;
  int rows_ = 0;
};

// Badge, title over a wrapping detail, then a trailing text (may be empty)
// and a chevron. The chevron shows only while the pointer is over the row
// when `chevronOnHover` is set, else always in the tertiary style.
class AlertRowContent : public QWidget {
  Q_OBJECT

 public:
  AlertRowContent(SymbolBadge* badge, const std::string& title, const std::string& detail, const std::string& trailing,
                  bool chevronOnHover = true, QWidget* parent = nullptr);
  void setHovering(bool hovering);
  bool chevronShown() const;

 private:
  QLabel* chevron_ = nullptr;
  bool chevronOnHover_;
};

// A symbol drawn at `side` points in one colour, as a label (the large state
// symbol at the head of a sheet).
QLabel* symbolLabel(const std::string& symbol, const QColor& tint, int side, QWidget* parent = nullptr);

class EmptyState : public QWidget {
  Q_OBJECT

 public:
  EmptyState(const std::string& symbol, const QColor& tint, const std::string& title, const std::string& description,
             QWidget* parent = nullptr);
  void addAction(QWidget* button);

 private:
  QVBoxLayout* column_;
};

}  // namespace ombrelith::ui
