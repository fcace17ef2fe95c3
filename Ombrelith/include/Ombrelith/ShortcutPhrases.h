#pragma once

// The ready-made shortcuts the app offers for its intents: each intent's
// phrases, short title and symbol. A phrase is literal text around the
// application-name token and at most one parameter token. Linux has no voice
// assistant to register them with; the help of `--intent` lists them.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "Ombrelith/Intents.h"

namespace ombrelith::shell {

struct ShortcutPhrase {
  enum class Token { appName, day, metric };
  struct Piece {
    std::string_view text;  // literal text, when not a token
    bool isToken = false;
    Token token = Token::appName;
  };
  std::array<Piece, 4> pieces{};  // unused pieces are empty text
  std::size_t count = 0;

  // The phrase with each token written as "<app>", "<day>" or "<metric>".
  std::string spelled(std::string_view appName = "Ombrelith") const;
};

struct AppShortcut {
  IntentKind intent;
  std::span<const ShortcutPhrase> phrases;
  std::string_view shortTitle;
  std::string_view systemImage;
};

// The eight shortcuts, in the order they are offered.
std::span<const AppShortcut> appShortcuts();

}  // namespace ombrelith::shell
