#pragma once

// What the helper answers to one request line: the readings of every process,
// the proportional footprints of the processes asked, its build version, or an
// error object. One instance serves every client; the
// process source serialises the readings.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Core/Records/ProcessSource.h"
#include "OmbrelithHelper/HiddenProcesses.h"
#include "OmbrelithHelper/ProcessTable.h"
#include "Sampling/HelperContract.h"

namespace ombrelith::helper {

class HelperService {
 public:
  // The NVMe health logs the helper can read, in controller order.
  using DriveLogRead = std::function<std::vector<sampling::HelperDriveLog>()>;

  // `version` is the build version; an empty one is answered as "0".
  HelperService(core::ProcessSource& sampler, std::string version, DriveLogRead driveLogs = HelperService::driveLogs);
  // Over a table that hides processes from the clients that may not see
  // them; over a plain source every client sees every process.
  HelperService(ProcessTable& table, std::string version, DriveLogRead driveLogs = HelperService::driveLogs);

  // Every controller sysfs lists whose health log the admin command gives,
  // at most `maximumDriveLogs`.
  static std::vector<sampling::HelperDriveLog> driveLogs();
  static constexpr std::size_t maximumDriveLogs = 32;

  // The reply line, without its ending "\n". A failed process read is an
  // error object, never an empty array: the app then reads the processes
  // itself for that pass instead of showing none.
  std::string answer(std::string_view requestLine);
  // The same for a client: only the processes `viewer` may see.
  std::string answer(std::string_view requestLine, const ProcessViewer& viewer);
  // The same for a request line already decoded; a footprints request is
  // answered from `line`, which holds its pids.
  std::string answer(const std::expected<sampling::HelperRequest, std::string>& request, const ProcessViewer& viewer,
                     std::string_view line = {});

 private:
  std::string sampleReply(const ProcessViewer& viewer);
  std::string footprintsReply(std::string_view line, const ProcessViewer& viewer);

  core::ProcessSource& sampler_;
  ProcessTable* table_ = nullptr;
  std::string version_;
  DriveLogRead driveLogs_;
  std::shared_ptr<spdlog::logger> log_;
  core::LogOnce readFailureLogged_;
};

}  // namespace ombrelith::helper
