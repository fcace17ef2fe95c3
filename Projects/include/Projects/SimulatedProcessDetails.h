#pragma once

// The process details of the demonstration mode: fixed sample records (a dev
// server, the init process as an unreadable root process, the browser's
// processes, and a generic record for any other pid), so the inspector shows
// plausible content on any machine.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Projects/ProcessRecords.h"

namespace ombrelith::projects {

class SimulatedProcessDetailsSource final : public ProcessDetailsSource {
 public:
  static constexpr std::int32_t devServerPID = 4101;

  // The pids the simulated app catalogue gives the browser (in catalogue
  // order) and the terminal; the catalogue owner passes them in.
  struct CatalogPIDs {
    std::vector<std::int32_t> browser;
    std::int32_t terminal = 1;
  };

  SimulatedProcessDetailsSource(core::Date now, CatalogPIDs catalog, std::set<std::int32_t> exited = {})
      : now_(now), catalog_(std::move(catalog)), exited_(std::move(exited)) {}

  std::optional<ProcessDetails> details(std::int32_t pid) override;
  std::vector<Connection> connections(const std::vector<std::int32_t>& pids) override;
  std::optional<std::string> hostName(const std::string& address) override;

 private:
  ProcessDetails initSample() const;
  ProcessDetails devServerSample() const;
  ProcessDetails browserSample(std::int32_t pid, std::size_t position) const;
  ProcessDetails genericSample(std::int32_t pid) const;

  core::Date now_;
  CatalogPIDs catalog_;
  std::set<std::int32_t> exited_;
};

}  // namespace ombrelith::projects
