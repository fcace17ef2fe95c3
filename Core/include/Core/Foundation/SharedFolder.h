#pragma once

// The files the app shares with the widget program (the widget snapshot,
// the controls file with its token) live directly in the data folder. An
// older layout kept them two folders down, in
// Group/Library/Application Support/; moving them once at start brings a
// computer that ran an older build to the one layout both programs read.

#include <filesystem>
#include <string>
#include <vector>

namespace ombrelith::core {

// Moves every entry of `data`/Group/Library/Application Support/ and then of
// `data`/Group/ into `data`, by renaming, so modes (the token's 0600) and
// contents stay as they were. An entry whose name already exists in `data`
// is left where it is, never overwritten; an entry that cannot be moved is
// skipped and the others still go. The emptied old folders are removed.
// Returns one line for each entry left behind, for the log; none when there
// was nothing to move or everything moved.
std::vector<std::string> moveOlderSharedFolder(const std::filesystem::path& data);

}  // namespace ombrelith::core
