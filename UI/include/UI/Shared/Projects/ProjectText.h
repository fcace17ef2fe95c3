#pragma once

// The texts built from port lists and projects: the port phrases that go
// mid-sentence ("port 3000", "ports 3000 and 4321", "no ports"), the short
// and full port columns, and the one-line summary of every dev server. Port
// numbers are plain decimals, never grouped.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Developer/Project.h"

namespace ombrelith::ui::ProjectText {

// "no ports", "port %@", "ports %@" with portList; the order as given.
std::string portPhrase(const std::vector<std::uint16_t>& ports);
// The numbers in the locale's "and" list: "3000, 4321, and 5173".
std::string portList(const std::vector<std::uint16_t>& ports);
// The first `limit` as ":3000 :5173", then " +2" for the others; "" for none.
std::string shortPorts(const std::vector<std::uint16_t>& ports, std::size_t limit);
// Every port as ":3000 :5173 …".
std::string allPorts(const std::vector<std::uint16_t>& ports);
// "No dev servers running", or "5 dev servers · 2 idle · stop the idle ones
// to get back 1.2 GB and ports 3000 and 5173.".
std::string summary(const std::vector<core::Project>& projects);

}  // namespace ombrelith::ui::ProjectText
