#pragma once

// What every view of the Storage page shares: category and branch colours,
// node symbols and names, and the page's recurring texts. Colours that stand
// for no particular category or branch are the secondary colour, stronger
// under increased contrast.

#include <QColor>
#include <QPixmap>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Storage/StorageRecords.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui::StorageStyle {

QColor color(storage::StorageCategory category, ColorScheme scheme, Contrast contrast);
std::string_view symbol(const storage::StorageNode& node);
// A folder's or file's name; the root folder "/" reads as its volume's
// label when one is given.
std::string displayName(const storage::StorageNode& node, std::string_view volumeLabel = {});
// The label of the root file system when the volume given is that one and
// has a label (an unlabelled one is named "/", which says nothing).
std::optional<std::string> startupDiskLabel(const std::optional<storage::VolumeSummary>& volume);
// What the startup disk is called: its label, else "System Disk".
std::string startupDiskName(const std::optional<storage::VolumeSummary>& volume);
// Branch 0 and up: the palette by index modulo 7; below 0: the dimmed grey.
QColor branchColor(int branch, ColorScheme scheme, Contrast contrast);
QColor dimmed(ColorScheme scheme, Contrast contrast);
QColor usedColor(ColorScheme scheme);
QFont centerFigureFont();
// The page's tables: the card colour with faintly banded rows, in either scheme.
void styleTable(QWidget& table);
// A symbol drawn in a tint, for labels and buttons that show one.
QPixmap symbolPixmap(std::string_view symbol, const QColor& tint, int side);

std::string filesText(std::int64_t count);
std::string smallerItemsText(std::int64_t count);
const std::string& categoryRuleText();
const std::string& staleCategoriesText();
const std::string& developerText();

}  // namespace ombrelith::ui::StorageStyle
