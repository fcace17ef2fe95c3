#pragma once

// Taking widgets out of a view that is being rebuilt. A rebuild can run
// inside one of Qt's own passes over those widgets: a resize or layout pass,
// a queued "show" of a widget a layout took in, the click or context-menu
// event of a row. Deleting a widget there pulls it from under the pass, so a
// widget that goes is hidden at once (a "show" queued for it then does
// nothing) and deleted once control is back in the event loop.

class QLayout;
class QWidget;

namespace ombrelith::ui {

// Hides `widget` and deletes it later; nothing when null.
void discardWidget(QWidget* widget);

// Empties `layout`: every item is taken out, the widgets in it and in its
// nested layouts discarded as above, the nested layouts deleted.
void discardLayoutItems(QLayout& layout);

}  // namespace ombrelith::ui
