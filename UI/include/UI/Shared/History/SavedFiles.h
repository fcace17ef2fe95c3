#pragma once

// Files the user saves from the recaps and the computer comparison (the
// recap picture, this computer's report): proposed under a name made safe
// for a file name, written whole through a temporary file and a rename so a
// failed save leaves no half-written file and can be told to the user.

#include <filesystem>
#include <string>
#include <string_view>

namespace ombrelith::ui::SavedFiles {

// The text with "/" and control characters replaced by "-" (a computer's
// pretty name or a translated title may hold them); "Untitled" when nothing
// is left.
std::string suggestedName(std::string_view text);

// Where the file chooser opens: the user's Pictures or Documents folder,
// else the home folder.
std::filesystem::path picturesFolder();
std::filesystem::path documentsFolder();

// Writes the bytes atomically (readable by others, as a saved document is);
// false when any step fails, the file then left as it was.
bool write(const std::filesystem::path& file, std::string_view bytes);

}  // namespace ombrelith::ui::SavedFiles
