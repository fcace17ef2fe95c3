/*
 * Holds a fixed table of eight shortcuts, each pairing an intent with its phrases and two strings,
 * and turns a phrase into readable text. A phrase is a short row of pieces, either literal text or
 * a token, put together by two small helpers. appShortcuts hands out the table; spelled joins one
 * phrase's pieces, filling in the app name and showing parameters as placeholders.
 */
#include "Ombrelith/ShortcutPhrases.h"

namespace ombrelith::shell {

namespace {

using Piece = ShortcutPhrase::Piece;
using Token = ShortcutPhrase::Token;

// The token here only fills the field: spelled looks at it only when isToken is true.
constexpr Piece phraseText(std::string_view text) { return Piece{text, false, Token::appName}; }
constexpr Piece phraseToken(Token token) { return Piece{{}, true, token}; }

// "<text> <app>", the commonest shape.
constexpr ShortcutPhrase endingWithApp(std::string_view text) {
  // The 2 is the number of pieces in use and must match the list before it, because spelled stops
  // there.
  return ShortcutPhrase{{phraseText(text), phraseToken(Token::appName)}, 2};
}
// "<before> <parameter> <after> <app>".
constexpr ShortcutPhrase withParameter(std::string_view before, Token parameter, std::string_view after) {
  // withParameter("Top apps by ", Token::metric, " in ") spells as "Top apps by <metric> in "
  // followed by the app name. The texts carry their own spaces, as nothing is added between
  // pieces.
  return ShortcutPhrase{{phraseText(before), phraseToken(parameter), phraseText(after), phraseToken(Token::appName)},
                        4};
}

// "Mac" meaning the user's machine reads "computer" on Linux.
constexpr std::array systemStatsPhrases{endingWithApp("How's my computer doing in "),
                                        endingWithApp("Get system stats from "),
                                        endingWithApp("Check my computer with ")};
constexpr std::array topAppsPhrases{endingWithApp("What's using my computer in "), endingWithApp("Show top apps in "),
                                    withParameter("Top apps by ", Token::metric, " in ")};
constexpr std::array devServersPhrases{endingWithApp("List dev servers in "),
                                       endingWithApp("What dev servers are running in ")};
constexpr std::array idleServersPhrases{endingWithApp("Show idle dev servers in "),
                                        endingWithApp("Find idle servers with ")};
constexpr std::array yourDayPhrases{endingWithApp("How was my day in "), endingWithApp("Get my day from "),
                                    withParameter("How was ", Token::day, " in ")};
constexpr std::array unusualPhrases{endingWithApp("What's out of the ordinary in "),
                                    endingWithApp("Anything unusual in ")};
constexpr std::array buildTimesPhrases{endingWithApp("How are my builds in "), endingWithApp("Get build times from ")};
constexpr std::array agentTimePhrases{endingWithApp("How long did my agents work in "),
                                      endingWithApp("Get agent time from ")};

// The size is written out, so a ninth entry needs the 8 raised here as well.
const std::array<AppShortcut, 8> allShortcuts{{
    {IntentKind::systemStats, systemStatsPhrases, "System Stats", "gauge.with.dots.needle.33percent"},
    {IntentKind::topApps, topAppsPhrases, "Top Apps", "list.number"},
    {IntentKind::devServers, devServersPhrases, "Dev Servers", "server.rack"},
    {IntentKind::idleDevServers, idleServersPhrases, "Idle Dev Servers", "moon.zzz"},
    {IntentKind::yourDay, yourDayPhrases, "Your Day", "calendar.day.timeline.leading"},
    {IntentKind::unusual, unusualPhrases, "Out of the Ordinary", "sparkle.magnifyingglass"},
    {IntentKind::buildTimes, buildTimesPhrases, "Build Times", "hammer"},
    {IntentKind::agentTime, agentTimePhrases, "Agent Time", "sparkles"},
}};

}  // namespace

std::string ShortcutPhrase::spelled(std::string_view appName) const {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    if (!piece.isToken) {
      out += piece.text;
      continue;
    }
    // There is no default case: a new token needs its own case, or it would add nothing to the
    // text.
    switch (piece.token) {
      case Token::appName:
        out += appName;
        break;
      case Token::day:
        out += "<day>";
        break;
      case Token::metric:
        out += "<metric>";
        break;
    }
  }
  return out;
}

// The span views a table with static storage, so callers may keep it while the program runs.
std::span<const AppShortcut> appShortcuts() { return allShortcuts; }

}  // namespace ombrelith::shell
