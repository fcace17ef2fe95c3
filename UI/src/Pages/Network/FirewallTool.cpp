/*
 * Looks for an installed firewall program to open and words the hints for reading the rules by
 * hand. `find` tries desktop entry ids in order of preference and returns the first that yields a
 * command; the sentences name a terminal command, or say that administrator rights are needed.
 */
#include "UI/Pages/Network/FirewallTool.h"

#include "Foundation/Texts.h"
#include "Platform/DesktopEntries.h"

namespace ombrelith::ui::FirewallTool {

std::optional<Tool> find(std::span<const std::filesystem::path> dataFolders) {
  // Debian's own tools first, then the desktops' firewall settings (KDE's;
  // GNOME's Settings has no firewall pane).
  static constexpr std::string_view known[] = {"gufw", "firewall-config", "org.fedoraproject.FirewallConfig",
                                               "kcm_firewall", "org.kde.kcm_firewall"};
  for (auto id : known) {
    auto file = platform::findDesktopFile(id, dataFolders);
    if (!file) continue;
    auto entry = platform::readDesktopEntry(*file);
    // An entry without a usable command passes the turn to the next id instead of ending the
    // search.
    if (!entry || !entry->exec) continue;
    auto command = platform::desktopEntryArguments(*entry->exec);
    if (command.empty()) continue;
    return Tool{std::string(id), std::move(command)};
  }
  return std::nullopt;
}

std::string commandSentence(const std::filesystem::path& etc) {
  std::error_code ec;
  // Only firewalld without ufw gets its own command. With both folders or neither the ufw one is
  // given, and a failed lookup counts as absent.
  if (!std::filesystem::exists(etc / "ufw", ec) && std::filesystem::exists(etc / "firewalld", ec))
    return uiText("To see its rules, run “%@” in a terminal.", std::string("sudo firewall-cmd --list-all"));
  return uiText("To see its rules, run “%@” in a terminal.", std::string("sudo ufw status verbose"));
}

std::string unreadableText() {
  return uiText("Firewall rules set outside ufw and firewalld can't be read without administrator rights");
}

}  // namespace ombrelith::ui::FirewallTool
