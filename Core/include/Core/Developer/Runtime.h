#pragma once

// Which language or database runtime an installed item is, and its release
// cycle (the unit upstream support is counted by).

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct Runtime {
  enum class Kind { python, node, ruby, php, postgresql, mysql };

  Kind kind = Kind::python;
  std::string cycle;  // major.minor ("3.12") or major only ("20"), by kind

  // The kind's display name ("Python", "Node.js"...); never localized.
  static std::string_view name(Kind kind);

  // The release cycle of a version: its first two numbers ("3.12.4_1" gives
  // "3.12") for Python, Ruby, PHP and MySQL, its first number ("v22.3.0"
  // gives "22") for Node.js and PostgreSQL. The numbers stay as written.
  static std::optional<std::string> cycleOf(std::string_view version, Kind kind);
  // The runtime a Homebrew formula is ("python@3.12" at "3.12.4" is Python
  // 3.12); nothing for formulae of other software.
  static std::optional<Runtime> homebrew(std::string_view formula, std::string_view version);

  friend bool operator==(const Runtime&, const Runtime&) = default;
};
OMBRELITH_RECORD(Runtime, kind, cycle);

OMBRELITH_JSON_CODING(Runtime);

class LocalCalendar;

// When each release cycle stops receiving fixes upstream.
namespace RuntimeSupport {

// The start of the cycle's last day of support in the calendar's time zone;
// nothing for a cycle the built-in table does not know.
std::optional<Date> endOfLife(const Runtime& runtime, const LocalCalendar& calendar);

}  // namespace RuntimeSupport

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::Runtime::Kind> {
  using K = ombrelith::core::Runtime::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 6> values{{{K::python, "python"},
                                                                         {K::node, "node"},
                                                                         {K::ruby, "ruby"},
                                                                         {K::php, "php"},
                                                                         {K::postgresql, "postgresql"},
                                                                         {K::mysql, "mysql"}}};
};
