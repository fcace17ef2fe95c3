// A process table as the live agent source builds it, one process a line:
// pid, parent pid, name, executable path (empty for none) and the arguments,
// separated by zero bytes. Detection and the host walk must stay bounded on
// any table, parent loops and repeated pids included.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/AgentDetection.h"

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return pieces;
}

std::int32_t number(std::string_view text) {
  std::int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::core;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<AgentDetection::Entry> table;
  for (std::string_view line : split(bytes, '\n')) {
    if (line.empty()) continue;
    const auto fields = split(line, '\0');
    AgentDetection::Entry entry;
    entry.pid = number(fields[0]);
    if (fields.size() > 1) entry.parentPID = number(fields[1]);
    if (fields.size() > 2) entry.name = fields[2];
    if (fields.size() > 3 && !fields[3].empty()) entry.path = std::string(fields[3]);
    for (std::size_t i = 4; i < fields.size(); ++i) entry.arguments.emplace_back(fields[i]);
    table.push_back(std::move(entry));
  }

  for (const auto& session : AgentDetection::sessions(table)) {
    if (session.descendants.size() > AgentDetection::maximumDescendants) std::abort();
    if (AgentDetection::agent(session.root) != session.agent) std::abort();
  }
  for (const auto& entry : table) {
    const auto host = AgentDetection::host(entry.pid, table);
    if (host && (host->empty() || host->find('/') != std::string::npos)) std::abort();
  }
  return 0;
}
