#pragma once

// The battery card's one line on the power adapter: whether the charger keeps
// up with what the machine draws, falls short of it, or the system holds the
// battery below full.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct ChargerCheck {
  ChargerCheck() = delete;

  // How far the draw may exceed the charger's rating before it falls short, in watts.
  static constexpr double shortMargin = 2.0;

  // The machine draws more than the charger's rating; the battery makes up the rest.
  struct Short {
    double drawing = 0;  // watts
    double charger = 0;  // watts
    friend bool operator==(const Short&, const Short&) = default;
  };
  // On the charger but not charging: the battery is held at that level.
  struct Holding {
    double percent = 0;  // 0 to 100
    double charger = 0;
    friend bool operator==(const Holding&, const Holding&) = default;
  };
  // The charger covers the draw, or no draw was given.
  struct KeepsUp {
    double charger = 0;
    std::optional<double> drawing;
    friend bool operator==(const KeepsUp&, const KeepsUp&) = default;
  };
  using Verdict = std::variant<Short, Holding, KeepsUp>;

  // Nothing without a charger rating above 0. A draw above the rating plus
  // 2 W is short (whatever the held level); else a held level is holding;
  // else the charger keeps up.
  static std::optional<Verdict> verdict(std::optional<double> charger, std::optional<double> drawingNow,
                                        std::optional<double> heldAt);

  // The localized line; figures in `locale` (empty: the current one).
  static std::string text(const Verdict& verdict, std::string_view locale = {});
};
OMBRELITH_RECORD(ChargerCheck::Short, drawing, charger);
OMBRELITH_RECORD(ChargerCheck::Holding, percent, charger);
OMBRELITH_RECORD(ChargerCheck::KeepsUp, charger, drawing);

}  // namespace ombrelith::core
