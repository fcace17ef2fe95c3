#pragma once

// Demonstration developer sources: dev servers that can be stopped, local
// database servers, remote sessions and project folders. Every row is fixed
// and every time is an offset from the `now` given at construction; no
// process, socket or folder is read.

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include "Core/Developer/LocalDatabaseSource.h"
#include "Core/Developer/ProjectGlance.h"
#include "Core/Developer/ProjectSource.h"
#include "Core/Foundation/Date.h"
#include "Core/Network/RemoteSession.h"
#include "Core/Records/Stores.h"

namespace ombrelith::simulated {

// Five dev servers in four projects. Stopping one removes it for good: the
// list only shrinks. Calls run one at a time.
class SimulatedDevServers final : public core::ProjectSource, public core::ProcessTerminator {
 public:
  struct Entry {
    std::string root;  // the project folder
    core::DevServer server;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit SimulatedDevServers(core::Date now);

  // Entries grouped by root, servers by first port; working projects first,
  // then by memory, largest first.
  std::expected<std::vector<core::Project>, core::ProjectSourceError> projects() override;
  // Removes the servers whose stop target is the request's target or whose
  // pid it names, and reports them ended; nothing is signalled.
  std::expected<core::TerminationResult, core::TerminationError> terminate(
      const core::ConfirmedTermination& request) override;

  std::vector<Entry> entries();

 private:
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Four database servers, the last one unreadable.
class SimulatedLocalDatabases final : public core::LocalDatabaseSource {
 public:
  explicit SimulatedLocalDatabases(core::Date now) : now_(now) {}
  std::vector<core::LocalDatabase> databases() override;
  // By engine only; none for mysql and mariadb.
  std::optional<core::DatabaseDiskUse> diskUse(const core::LocalDatabase& database) override;

 private:
  core::Date now_;
};

// A tunnel through a bastion, a shell behind it, a shared session and a
// short git command.
class SimulatedRemoteSessions final : public core::RemoteSessionSource {
 public:
  static constexpr const char* bastionHost = "bastion.example.net";
  static constexpr const char* buildHost = "build-01.example.net";
  static constexpr const char* databaseHost = "db.internal";
  static constexpr const char* codeHost = "forge.test";

  explicit SimulatedRemoteSessions(core::Date now) : now_(now) {}
  std::vector<core::RemoteSession> sessions() override;

 private:
  core::Date now_;
};

// Six project folders, most recently worked first; the progress handler is
// called once with the final list.
class SimulatedProjectGlance final : public core::ProjectGlanceSource {
 public:
  explicit SimulatedProjectGlance(core::Date now) : now_(now) {}
  std::vector<core::ProjectGlance> glances(const Progress& progress, std::stop_token stop = {}) override;

 private:
  core::Date now_;
};

}  // namespace ombrelith::simulated
