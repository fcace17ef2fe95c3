#pragma once

// The program's own texts, through its catalog (English is the key).

#include <initializer_list>
#include <string>
#include <string_view>

#include "Core/Foundation/Localized.h"

namespace ombrelith::shell {

inline std::string shellText(std::string_view key, std::initializer_list<core::TextArg> args = {}) {
  return core::StringsCatalog::forModule("OmbrelithShell").text(key, args);
}

}  // namespace ombrelith::shell
