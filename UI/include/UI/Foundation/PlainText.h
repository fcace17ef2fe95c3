#pragma once

// Outside text (app, process, file and host names) where Qt guesses whether
// a text is markup. A tooltip has no format of its own: Qt reads any tooltip
// that looks like markup as rich text, so a process named
// "<img src=\"/path/fifo\">" would load that file when its row is hovered.

#include <QString>
#include <string>
#include <string_view>

namespace ombrelith::ui {

// A tooltip that shows the text exactly as it is, spaces and line breaks
// included: escaped, and marked up so that Qt always reads it as rich text.
// An empty text gives an empty tooltip (none).
QString plainToolTip(const QString& text);
QString plainToolTip(const std::string& text);
// A tooltip's text without its markup: what a screen reader reads. The app
// gives every widget whose tooltip is rich text that text as its accessible
// description (unless the widget sets one of its own), so readers never
// hear the markup.
QString toolTipPlainText(const QString& toolTip);

// An outside name as it is set into one of the app's own sentences ("Quit
// %@?"): without this, a right-to-left override (U+202E) or right-to-left
// letters in a process name reorder the sentence's own words around it. The
// name's own embedding, override and isolate controls are dropped (a stray
// end of isolate would close ours early), and a name that still holds
// right-to-left text is set between a first-strong isolate and its end
// (U+2068 … U+2069), so it reads in its direction and the sentence in its.
std::string isolatedName(std::string_view name);

}  // namespace ombrelith::ui
