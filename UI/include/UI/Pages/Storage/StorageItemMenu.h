#pragma once

// The context menu of a scanned item, shared by the folder list and the
// largest-files table: "Open in Map" for a folder with children, "Preview"
// where shortcuts show, "Show in Files" always, and for folders and files
// "Move to Trash…" (Ctrl+Delete where shortcuts show), after asking.

#include <optional>
#include <string>

#include "Storage/StorageRecords.h"

class QMenu;
class QWidget;

namespace ombrelith::ui {

class StorageModel;

namespace StorageItemMenu {
QMenu* make(StorageModel& model, const storage::NodeRef& node, const std::optional<std::string>& note,
            bool showsShortcuts, QWidget* parent);
}  // namespace StorageItemMenu

}  // namespace ombrelith::ui
