#pragma once

// Outside text (app, process, file and host names) where Qt guesses whether
// a text is markup. A tooltip has no format of its own: Qt reads any tooltip
// that looks like markup as rich text, so a process named
// "<img src=\"/path/fifo\">" would load that file when its row is hovered.

#include <QString>
#include <string>

namespace ombrelith::ui {

// A tooltip that shows the text exactly as it is, spaces and line breaks
// included: escaped, and marked up so that Qt always reads it as rich text.
// An empty text gives an empty tooltip (none).
QString plainToolTip(const QString& text);
QString plainToolTip(const std::string& text);

}  // namespace ombrelith::ui
