#pragma once

// A row that acts as a button without looking like one: a click anywhere on
// it, Return or Space (again on every key repeat) and a screen reader's press
// all run its action; under the pointer it shows a soft rounded highlight
// and the pointing-hand pointer. A row without an action is inert: no focus,
// no highlight, no pointer, and screen readers read its parts one by one.
//
// The highlight reaches 4 points past the content on the left and right and
// 2 points past it at the top and bottom. A widget cannot draw outside its
// own bounds, so the row keeps that margin around its content at all times:
// hovering never moves the content.

#include <QWidget>
#include <functional>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class ClickableRow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int highlightOutsetX = 4;
  static constexpr int highlightOutsetY = 2;

  // Takes `content` as its child; `action` may be empty (an inert row).
  ClickableRow(QWidget* content, bool highlight, std::function<void()> action, QWidget* parent = nullptr);

  bool hasAction() const { return static_cast<bool>(action_); }
  bool isHovering() const { return hovering_; }
  bool highlightShown() const;
  // The highlight's rectangle: the content's, grown by the outsets.
  QRect highlightRect() const;
  QWidget* content() const { return content_; }

  void setScheme(ColorScheme scheme);
  // Runs the action, if any (the accessibility press lands here too).
  void activate();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setHovering(bool hovering);

  QWidget* content_;
  bool highlight_;
  std::function<void()> action_;
  bool hovering_ = false;
  bool pressed_ = false;
  ColorScheme scheme_;
};

}  // namespace ombrelith::ui
