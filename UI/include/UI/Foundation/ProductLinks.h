#pragma once

// The product's web addresses: its site (the demonstration tour's last
// caption, the release notes' changelog link, the next-computer report's
// foot) and its privacy page.

#include <string>
#include <string_view>

namespace ombrelith::ui {

inline constexpr std::string_view productWebsite = "https://ombrelith.org";

namespace Links {
inline std::string site() { return std::string(productWebsite); }
// The site's "/privacy" page.
inline std::string privacy() { return site() + "/privacy"; }
}  // namespace Links

}  // namespace ombrelith::ui
