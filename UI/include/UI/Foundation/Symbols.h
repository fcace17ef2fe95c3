#pragma once

// Symbols by name ("person.2.fill", "xmark", "cpu"...): one table maps each
// name the views use to an icon of the freedesktop theme, and names no theme
// has are drawn from the SVGs bundled with the interface. Symbols are
// monochrome marks, drawn in the tint the caller gives.

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <string_view>
#include <vector>

class QPainter;

namespace ombrelith::ui::Symbols {

// Desktops name their own icon theme; where none is named (a bare X server,
// the offscreen platform) the theme installed with the interface answers,
// and it stands in for the icons a desktop's own theme lacks.
void useThemeFallback();

// Every symbol name the table knows, in its order: the views ask for no other.
std::vector<std::string_view> names();

// The theme icon name a symbol maps to; empty when the table has none.
std::string_view themeName(std::string_view symbol);

// Whether a bundled drawing exists for the symbol.
bool hasBundledDrawing(std::string_view symbol);

// The symbol's icon: the theme's when the theme has it, else the bundled
// drawing, else a null icon (an unknown name is logged once).
QIcon icon(std::string_view symbol);

// Draws the symbol fitted into `rect` keeping its aspect ratio, centred, in
// `tint`. Draws nothing for a name with no icon.
void paint(QPainter& painter, std::string_view symbol, const QRectF& rect, const QColor& tint);

}  // namespace ombrelith::ui::Symbols
