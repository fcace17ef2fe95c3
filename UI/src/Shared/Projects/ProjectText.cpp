/*
 * Words ports and server counts for the projects pages and their messages. portPhrase, portList
 * and shortPorts each format a list as they get it, without sorting or removing repeats, so
 * callers do that first. summary does so itself for the idle servers it describes.
 */
#include "UI/Shared/Projects/ProjectText.h"

#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui::ProjectText {

std::string portPhrase(const std::vector<std::uint16_t>& ports) {
  // Mid-sentence, as in "frees 1 GB and no ports".
  if (ports.empty()) return uiText("no ports");
  // Mid-sentence: one TCP port number.
  if (ports.size() == 1) return uiText("port %@", std::to_string(ports.front()));
  // Mid-sentence: a list of TCP port numbers.
  return uiText("ports %@", portList(ports));
}

std::string portList(const std::vector<std::uint16_t>& ports) {
  std::vector<std::string> numbers;
  numbers.reserve(ports.size());
  for (auto port : ports) numbers.push_back(std::to_string(port));
  return core::Formatters::andList(numbers);
}

// Lists the first ports and counts the rest: 3000, 4321 and 8080 with limit 2 give ":3000 :4321
// +1". No ports give an empty text. allPorts passes the full size as the limit, so no count
// follows.
std::string shortPorts(const std::vector<std::uint16_t>& ports, std::size_t limit) {
  std::string text;
  const std::size_t shown = std::min(limit, ports.size());
  for (std::size_t index = 0; index < shown; ++index) {
    if (!text.empty()) text += ' ';
    text += ':' + std::to_string(ports[index]);
  }
  if (ports.size() > shown) text += " +" + std::to_string(ports.size() - shown);
  return text;
}

std::string allPorts(const std::vector<std::uint16_t>& ports) { return shortPorts(ports, ports.size()); }

std::string summary(const std::vector<core::Project>& projects) {
  // Pointers into projects, which the caller keeps alive for the whole call; this avoids copying
  // the servers.
  std::vector<const core::DevServer*> servers;
  for (const auto& project : projects)
    for (const auto& server : project.servers) servers.push_back(&server);
  if (servers.empty()) return uiText("No dev servers running");

  const auto count = static_cast<std::int64_t>(servers.size());
  // Projects summary segment.
  std::vector<std::string> segments{uiPlural("%lld dev server", "%lld dev servers", count)};
  std::vector<const core::DevServer*> idle;
  for (const auto* server : servers)
    if (server->activity.isIdle()) idle.push_back(server);
  if (idle.empty()) {
    segments.push_back(count == 1 ? uiText("working") : uiText("all working"));
  } else {
    std::uint64_t memory = 0;
    std::vector<std::uint16_t> ports;
    for (const auto* server : idle) {
      memory += server->memoryBytes;
      ports.insert(ports.end(), server->ports.begin(), server->ports.end());
    }
    // unique removes only neighbouring repeats, so the sort has to come first. Two idle servers
    // that both list port 3000 then count it once.
    std::ranges::sort(ports);
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    const std::string memoryText = core::Formatters::memory(memory);
    const std::string portText = portPhrase(ports);
    if (idle.size() == servers.size()) {
      segments.push_back(uiText("all idle"));
      segments.push_back(uiText("stop them to get back %@ and %@.", memoryText, portText));
    } else {
      // Some servers are busy, so the text must say which to stop. With 3 servers, one of them
      // idle on port 3000, the segments are "3 dev servers", "1 idle" and "stop it to get back",
      // followed by the memory and "port 3000".
      segments.push_back(uiText("%lld idle", static_cast<std::int64_t>(idle.size())));
      segments.push_back(idle.size() == 1 ? uiText("stop it to get back %@ and %@.", memoryText, portText)
                                          : uiText("stop the idle ones to get back %@ and %@.", memoryText, portText));
    }
  }
  std::string text;
  for (const auto& segment : segments) {
    // Segments are joined by a middle dot with a space on either side; the check keeps one from
    // leading the text.
    if (!text.empty()) text += " \u00b7 ";
    text += segment;
  }
  return text;
}

}  // namespace ombrelith::ui::ProjectText
