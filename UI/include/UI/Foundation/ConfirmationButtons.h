#pragma once

// Confirmations of what cannot be undone (deleting history, quitting or
// force-quitting, restoring defaults, upgrading packages) default to Cancel:
// Qt otherwise makes the first action button the default, and one Return
// would carry the action out.

class QMessageBox;
class QPushButton;

namespace ombrelith::ui {

// Adds the box's Cancel button and makes it the one that Return and Escape
// press, with the keyboard focus, so that confirming takes a deliberate
// click or a move to the action button first.
QPushButton* addCancelAsDefault(QMessageBox& box);

}  // namespace ombrelith::ui
