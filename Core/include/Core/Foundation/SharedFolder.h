#pragma once

// The files the app shares with the widget program (the widget snapshot,
// the controls file with its token) live directly in the data folder's
// Group/. An older layout kept them two folders further down, in
// Group/Library/Application Support/; moving them once at start brings a
// computer that ran an older build to the one layout both programs read.

#include <filesystem>
#include <string>
#include <vector>

namespace ombrelith::core {

// Moves every entry of `group`/Library/Application Support/ into `group`, by
// renaming, so modes (the token's 0600) and contents stay as they were. An
// entry whose name already exists in `group` is left where it is, never
// overwritten; an entry that cannot be moved is skipped and the others still
// go. The emptied old folders are removed. A Library or Application Support
// that is a link is never followed: it is left as it is, with a line saying
// so, and so is the folder it points to.
// Returns one line for each entry left behind, for the log; none when there
// was nothing to move or everything moved.
std::vector<std::string> moveOlderSharedFolder(const std::filesystem::path& group);

}  // namespace ombrelith::core
