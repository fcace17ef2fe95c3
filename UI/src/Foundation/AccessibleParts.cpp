/*
 * Makes widgets that paint their own content readable to assistive technology. A factory,
 * installed once, chooses the interface for a widget: decoration, pressable tile or drawing, and
 * anything else is left to Qt. A drawing lists its child widgets first and its painted parts after
 * them; the part interfaces are made on demand and look their content up through the widget at
 * each question. The marks are dynamic properties on the widget, and setting one also drops an
 * interface of another role that Qt made earlier.
 */
#include "UI/Foundation/AccessibleParts.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

constexpr const char* decorativeProperty = "ombrelithDecorative";
constexpr const char* pressableProperty = "ombrelithPressable";
// Unlike the two marks above, this one has three states: unset means the widget can't be expanded
// at all, while true and false tell whether it is open.
constexpr const char* expandedProperty = "ombrelithExpanded";

// A cast across to the drawing side of the widget; it gives null for a null object and for a
// widget that isn't a drawing.
AccessibleDrawing* drawingOf(QObject* object) { return dynamic_cast<AccessibleDrawing*>(object); }

// One drawn part, read from its widget each time it is asked, so it follows
// what the widget draws now. It stands only while its widget holds a part at
// its position.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PartAccessible(QWidget* widget, int index) : widget_(widget), index_(index) {}

  bool isValid() const override { return part().has_value(); }
  // A part has no QObject of its own, so Qt can't find its interface through one;
  // DrawingAccessible registers it by hand and keeps the id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(widget_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    const auto found = part();
    if (!found) return {};
    if (kind == QAccessible::Name) return found->name;
    if (kind == QAccessible::Value) return found->value;
    if (kind == QAccessible::Description) return found->description;
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  // The part's rectangle is in widget coordinates and readers expect screen coordinates. A part at
  // (10, 20) in a widget whose corner is at (100, 200) on screen is reported at (110, 220), with
  // its size unchanged.
  QRect rect() const override {
    const auto found = part();
    if (!found || !widget_) return {};
    return QRect(widget_->mapToGlobal(found->rect.topLeft()), found->rect.size());
  }
  QAccessible::Role role() const override {
    const auto found = part();
    return found ? found->role : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    state.invisible = !widget_ || !widget_->isVisible();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast is needed because the result is a void pointer: the action base lies at a different
    // address from the first base, and the caller will treat the pointer as exactly that type.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override {
    const auto found = part();
    return found && found->press ? QStringList{pressAction()} : QStringList{};
  }
  void doAction(const QString& name) override {
    if (name != pressAction()) return;
    // found is a copy of the part, so the function being called stays alive even if the press
    // makes the widget change its list of parts.
    if (const auto found = part(); found && found->press) found->press();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  const QWidget* widget() const { return widget_.data(); }
  int index() const { return index_; }

 private:
  std::optional<AccessiblePart> part() const {
    if (!widget_) return std::nullopt;
    auto* drawing = drawingOf(widget_.data());
    return drawing ? drawing->accessiblePart(index_) : std::nullopt;
  }

  QPointer<QWidget> widget_;
  int index_;
};

// A drawing widget: its role and value from the widget, its child widgets
// first and then its drawn parts. The drawing is found again at each
// question: while the widget is being destroyed (when Qt still reports it)
// it is a plain widget, and answers as one.
class DrawingAccessible : public QAccessibleWidget {
 public:
  DrawingAccessible(QWidget* widget, AccessibleDrawing& drawing)
      : QAccessibleWidget(widget, drawing.accessibleRole()) {}
  // The parts were registered by hand, so they have to be removed by id here; Qt has no object
  // whose end would remove them.
  ~DrawingAccessible() override {
    for (const auto id : parts_) QAccessible::deleteAccessibleInterface(id);
  }

  QAccessible::Role role() const override {
    const auto* found = drawing();
    return found ? found->accessibleRole() : QAccessibleWidget::role();
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) {
      const auto* found = drawing();
      return found ? found->accessibleValue() : QString();
    }
    return QAccessibleWidget::text(kind);
  }
  // With 2 child widgets and 3 drawn parts this gives 5: indexes 0 and 1 are the widgets, 2 to 4
  // the parts. child and indexOfChild must keep to the same numbering.
  int childCount() const override {
    const auto* found = drawing();
    return widgetCount() + (found ? found->accessiblePartCount() : 0);
  }
  QAccessibleInterface* child(int index) const override {
    const int widgets = widgetCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    const auto* found = drawing();
    const int part = index - widgets;
    if (!found || part >= found->accessiblePartCount()) return nullptr;
    // Fills the list up to the wanted part, so a position in parts_ is always the part's index.
    // Asking for part 1 first registers parts 0 and 1. Entries aren't removed when the drawing
    // later has fewer parts; those interfaces then report themselves invalid.
    while (static_cast<int>(parts_.size()) <= part)
      parts_.push_back(
          QAccessible::registerAccessibleInterface(new PartAccessible(widget(), static_cast<int>(parts_.size()))));
    return QAccessible::accessibleInterface(parts_[static_cast<std::size_t>(part)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // A part knows its own index, so no search is needed; a part of another widget is no child of
    // this one.
    if (const auto* part = dynamic_cast<const PartAccessible*>(child))
      return part->widget() == widget() ? widgetCount() + part->index() : -1;
    const auto* found = drawing();
    return !found || found->accessibleChildWidgets() ? QAccessibleWidget::indexOfChild(child) : -1;
  }

 private:
  const AccessibleDrawing* drawing() const { return drawingOf(object()); }
  // A drawing can keep its child widgets out of the list; the count is then 0 and the drawn parts
  // start at index 0.
  int widgetCount() const {
    const auto* found = drawing();
    return !found || found->accessibleChildWidgets() ? QAccessibleWidget::childCount() : 0;
  }

  // Mutable because child is const but registers parts the first time they are asked for.
  mutable std::vector<QAccessible::Id> parts_;
};

// Decoration: nothing to read and nothing inside.
class DecorationAccessible : public QAccessibleWidget {
 public:
  explicit DecorationAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Whitespace) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text) const override { return {}; }
};

// A tile or card opened with Return or Space: a button whose press is that key.
class PressableAccessible : public QAccessibleWidget {
 public:
  explicit PressableAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
  QAccessible::State state() const override {
    auto state = QAccessibleWidget::state();
    if (const auto expanded = widget()->property(expandedProperty); expanded.isValid()) {
      state.expandable = true;
      state.expanded = expanded.toBool();
      state.collapsed = !expanded.toBool();
    }
    return state;
  }
  QStringList actionNames() const override {
    return QStringList{QAccessibleActionInterface::pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name != QAccessibleActionInterface::pressAction()) {
      QAccessibleWidget::doAction(name);
      return;
    }
    // The events go straight to the widget, whether or not it has the focus, so the press runs the
    // widget's own handling of Space. A widget marked pressable therefore has to react to that
    // key.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(widget(), &press);
    if (widget()) QCoreApplication::sendEvent(widget(), &release);
  }
};

// The order decides when several apply: a drawing marked decorative reads as nothing, and one
// marked pressable reads as a button without its drawn parts. Null leaves the widget to Qt's own
// interfaces.
QAccessibleInterface* drawingFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (isDecorative(widget)) return new DecorationAccessible(widget);
  if (isPressable(widget)) return new PressableAccessible(widget);
  if (auto* drawing = drawingOf(widget)) return new DrawingAccessible(widget, *drawing);
  return nullptr;
}

void installDrawingFactory() {
  // A static local is initialised once, so the factory is installed a single time however many
  // drawings and marks ask for it.
  static const bool installed = (QAccessible::installFactory(drawingFactory), true);
  (void)installed;
}

}  // namespace

AccessibleDrawing::AccessibleDrawing() { installDrawingFactory(); }

// The parts are worked out at the first question and kept, since a reader asks for count, name,
// value and place one after another. The returned reference holds only as long as listed_ keeps
// its value.
const std::vector<AccessiblePart>& AccessibleDrawing::listed() const {
  if (!listed_) listed_ = accessibleParts();
  return *listed_;
}

int AccessibleDrawing::accessiblePartCount() const { return static_cast<int>(listed().size()); }

std::optional<AccessiblePart> AccessibleDrawing::accessiblePart(int index) const {
  const auto& parts = listed();
  // An interface can outlive its part: when the list shrinks from 5 to 3, the one for index 4 gets
  // nothing here and so becomes invalid.
  if (index < 0 || index >= static_cast<int>(parts.size())) return std::nullopt;
  return parts[static_cast<std::size_t>(index)];
}

void markDecorative(QWidget* widget) {
  installDrawingFactory();
  if (!widget) return;
  // Set before the query below, which may itself create the interface: the factory then already
  // sees the mark and makes the right kind.
  widget->setProperty(decorativeProperty, true);
  // Qt resolves a widget's interface at its first change (a text set while
  // it is built), whether or not a reader listens: one made before the mark
  // is dropped, so the next question finds the decoration.
  if (auto* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != QAccessible::Whitespace)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

bool isDecorative(const QWidget* widget) { return widget && widget->property(decorativeProperty).toBool(); }

void markPressable(QWidget* widget) {
  installDrawingFactory();
  if (!widget) return;
  // As with decoration, the mark has to be in place before the query can create an interface.
  widget->setProperty(pressableProperty, true);
  if (auto* made = QAccessible::queryAccessibleInterface(widget); made && made->role() != QAccessible::Button)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

bool isPressable(const QWidget* widget) { return widget && widget->property(pressableProperty).toBool(); }

void setAccessibleExpanded(QWidget* widget, bool expanded) {
  if (!widget) return;
  const auto was = widget->property(expandedProperty);
  widget->setProperty(expandedProperty, expanded);
  // The first call is announced even for false, because the widget only now becomes expandable;
  // after that, repeating the same value stays silent.
  if (was.isValid() && was.toBool() == expanded) return;
  QAccessible::State changed;
  // These bits name what changed, not the new values, and opening or closing flips both.
  changed.expanded = true;
  changed.collapsed = true;
  QAccessibleStateChangeEvent event(widget, changed);
  QAccessible::updateAccessibility(&event);
}

// Finds the tool buttons that exist now, so the edit's clear button must be enabled before this
// call. Each tool button inside the edit gets the name.
void nameClearButton(QLineEdit& edit) {
  for (auto* button : edit.findChildren<QToolButton*>())
    button->setAccessibleName(QString::fromStdString(uiText("Clear Search")));
}

}  // namespace ombrelith::ui
