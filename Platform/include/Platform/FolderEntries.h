#pragma once

// Listing the folders of /proc and /sys, whose entries come and go while they
// are read (a process exits, a device is unplugged): a listing never throws
// and an entry that vanished is simply not there.

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrelith::platform {

// The entries of a folder in the order the system gives them; none when it
// cannot be listed.
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder);

// The entries whose whole name is `prefix`, a whole number (0 or more), then
// `suffix` ("hwmon3", "fan2_input"), each with its number, in number order.
std::vector<std::pair<int, std::filesystem::path>> numberedEntries(const std::filesystem::path& folder,
                                                                   std::string_view prefix,
                                                                   std::string_view suffix = {});

}  // namespace ombrelith::platform
