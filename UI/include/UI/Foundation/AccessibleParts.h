#pragma once

// What a drawn widget tells assistive technology. Widgets that paint their
// content themselves (charts, grids, bars, icons) have no parts a screen
// reader can find on its own: a widget says here what it is, what it reads
// and which drawn parts it holds, each with a name, a value and its place.
//
// Decoration: a drawing that carries nothing the text beside it does not
// already say (an app's icon beside its name, a legend's coloured dot)
// reports the role QAccessible::Whitespace, which the desktop's
// accessibility bus passes on as a filler that screen readers skip.

#include <QAccessible>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QWidget;

namespace ombrelith::ui {

// One drawn part of a widget, in the widget's coordinates.
struct AccessiblePart {
  QAccessible::Role role = QAccessible::Graphic;
  QString name;
  QString value;
  QRect rect;
  QString description;
  // A part that can be pressed (a drawn button) runs this; none for the
  // rest.
  std::function<void()> press;
};

// Mixed into a QWidget that draws its content: the widget's own role and
// value, and its drawn parts, read again each time a reader asks. The name
// is the widget's accessibleName. The parts are listed once and kept until
// the widget says they changed (a reader walks them one by one); a widget
// with many parts (a long list) may answer one part at a time instead.
class AccessibleDrawing {
 public:
  AccessibleDrawing();
  virtual ~AccessibleDrawing() = default;
  virtual QAccessible::Role accessibleRole() const { return QAccessible::Graphic; }
  virtual QString accessibleValue() const { return {}; }
  virtual std::vector<AccessiblePart> accessibleParts() const { return {}; }
  virtual int accessiblePartCount() const;
  virtual std::optional<AccessiblePart> accessiblePart(int index) const;
  // What the widget draws changed: the parts are listed again when next asked.
  void accessiblePartsChanged() { listed_.reset(); }
  // Whether the widget's child widgets are read before its parts; a list
  // that stands for its rows leaves out its viewport and scroll bars.
  virtual bool accessibleChildWidgets() const { return true; }

 private:
  const std::vector<AccessiblePart>& listed() const;
  mutable std::optional<std::vector<AccessiblePart>> listed_;
};

// Marks a widget as decoration: the Whitespace role, no children. Set before
// the widget is first shown.
void markDecorative(QWidget* widget);
bool isDecorative(const QWidget* widget);

// Marks a widget that opens something on Return or Space (a tile, a card) as
// a button to assistive technology: its press sends it Space, as the keyboard
// would. Set before the widget is first shown.
void markPressable(QWidget* widget);
bool isPressable(const QWidget* widget);

// Tells assistive technology that a pressable widget opens and closes a
// group (a disclosure row) and whether it is open now.
void setAccessibleExpanded(QWidget* widget, bool expanded);

// Names the clear button of a line edit with a clear button: Qt leaves it
// without a name. Call after setClearButtonEnabled(true).
void nameClearButton(QLineEdit& edit);

}  // namespace ombrelith::ui
