#pragma once

// A project folder with the dev servers serving it, and the figures it
// derives from them. The figures are computed on every read.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Core/Developer/DevServer.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// Identified by its root folder's path.
struct Project {
  std::string id;  // the project's root folder path
  std::string name;
  std::vector<DevServer> servers;  // in the order the source gives

  Project() = default;
  Project(std::string rootPath, std::string name, std::vector<DevServer> servers)
      : id(std::move(rootPath)), name(std::move(name)), servers(std::move(servers)) {}

  const std::string& rootPath() const { return id; }

  // The runtime with the most servers; on a tie the one whose first server
  // comes first; `other` with no servers.
  DevRuntime runtime() const;
  // Every server's ports, each once, ascending.
  std::vector<std::uint16_t> ports() const;
  std::uint64_t memoryBytes() const;
  // The earliest start among the servers; the distant past with none.
  Date startedAt() const;
  // Working when any server works, else idle for the shortest idle time,
  // else barely used; working with no servers.
  ProjectActivity activity() const;

  friend bool operator==(const Project&, const Project&) = default;
};
OMBRELITH_RECORD(Project, id, name, servers);

OMBRELITH_JSON_CODING(Project);

}  // namespace ombrelith::core
