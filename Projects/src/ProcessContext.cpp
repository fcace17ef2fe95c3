/*
 * Finds the project a process works in, from its working directory, and the nearest agent among
 * its ancestors, from the process table. Either part stays unset when nothing is found.
 */
#include "Projects/ProcessContext.h"

#include <unistd.h>

#include <unordered_map>

#include "Core/Developer/AgentDetection.h"
#include "Projects/LiveAgentSource.h"

namespace ombrelith::projects {

ProcessContext ProcessContext::of(std::int32_t pid) {
  return of(pid, ProcessInspector::live(), ProjectNaming::live(), ::getuid());
}

ProcessContext ProcessContext::of(std::int32_t pid, const ProcessInspector& inspector, const ProjectNaming& naming,
                                  uid_t user) {
  ProcessContext context;
  if (auto folder = inspector.workingDirectory(pid); folder && *folder != naming.home && *folder != "/")
    context.project = naming.name(*folder);

  const auto table = LiveAgentSource::processTable(inspector, user);
  std::unordered_map<std::int32_t, const core::AgentDetection::Entry*> rows;
  // The rows point into the table, which must stay alive and unchanged while they are used.
  for (const auto& row : table) rows.try_emplace(row.pid, &row);  // the first row of a pid counts
  auto self = rows.find(pid);
  if (self == rows.end()) return context;
  std::int32_t current = self->second->parentPID;
  // The walk starts at the parent, so the process itself is not tested. The limit also ends it if
  // parent pids form a loop.
  for (int tried = 0; tried < ancestorLimit; ++tried) {
    auto row = rows.find(current);
    if (current < 2 || row == rows.end()) break;
    if (auto agent = core::AgentDetection::agent(*row->second)) {
      context.agent = *agent;
      break;
    }
    current = row->second->parentPID;
  }
  return context;
}

}  // namespace ombrelith::projects
