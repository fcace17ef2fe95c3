/*
 * Turns one request from a client into one encoded reply: a process sample, drive logs, memory
 * footprints or the version. Each path through `answer` ends in a string, since failures too go
 * back as error replies. When the service was built on a ProcessTable, samples and footprints are
 * read for the given viewer; with a plain ProcessSource the viewer plays no part.
 */
#include "OmbrelithHelper/HelperService.h"

#include <spdlog/logger.h>

#include "Platform/NvmeHealth.h"
#include "Sampling/HelperContract.h"

namespace ombrelith::helper {

using sampling::HelperRequest;

HelperService::HelperService(core::ProcessSource& sampler, std::string version, DriveLogRead driveLogs)
    : sampler_(sampler),
      version_(version.empty() ? "0" : std::move(version)),
      driveLogs_(std::move(driveLogs)),
      log_(core::logger("helper", "helper")) {}

HelperService::HelperService(ProcessTable& table, std::string version, DriveLogRead driveLogs)
    : HelperService(static_cast<core::ProcessSource&>(table), std::move(version), std::move(driveLogs)) {
  // The same object as sampler_. A non-null table_ is what makes sampleReply and footprintsReply
  // heed the viewer, and the table must outlive the service.
  table_ = &table;
}

std::vector<sampling::HelperDriveLog> HelperService::driveLogs() {
  std::vector<sampling::HelperDriveLog> logs;
  for (const auto& controller : platform::nvmeControllers()) {
    if (logs.size() >= maximumDriveLogs) break;
    // Only the log page crosses to the app: it reads the model and place
    // from sysfs itself, which needs no privilege.
    if (auto log = platform::readNvmeHealthLogFromDevice(controller)) logs.push_back({controller.name, *log});
  }
  return logs;
}

std::string HelperService::answer(std::string_view requestLine) { return answer(requestLine, ProcessViewer{}); }

std::string HelperService::answer(std::string_view requestLine, const ProcessViewer& viewer) {
  return answer(sampling::decodeRequest(requestLine), viewer, requestLine);
}

std::string HelperService::answer(const std::expected<sampling::HelperRequest, std::string>& request,
                                  const ProcessViewer& viewer, std::string_view line) {
  if (!request) return sampling::encodeErrorReply("unreadable request: " + request.error());
  switch (*request) {
    case HelperRequest::sample:
      return sampleReply(viewer);
    case HelperRequest::version:
      return sampling::encodeVersionReply(version_);
    case HelperRequest::smart:
      return sampling::encodeSmartReply(driveLogs_ ? driveLogs_() : std::vector<sampling::HelperDriveLog>{});
    case HelperRequest::footprints:
      return footprintsReply(line, viewer);
  }
  return sampling::encodeErrorReply("unreadable request");
}

std::string HelperService::footprintsReply(std::string_view line, const ProcessViewer& viewer) {
  // The decoded request tells only its kind, so the pids are decoded here from the same line.
  auto pids = sampling::decodeFootprintRequest(line);
  if (!pids) return sampling::encodeErrorReply("unreadable request: " + pids.error());
  std::vector<std::optional<std::uint64_t>> bytes;
  if (table_)
    table_->proportionalFootprintsFor(viewer, *pids, bytes);
  else
    sampler_.proportionalFootprints(*pids, bytes);
  // Gives the reply one entry for each requested pid: with three pids and two results, the third
  // goes out as no value.
  bytes.resize(pids->size());
  return sampling::encodeFootprintReply(bytes);
}

std::string HelperService::sampleReply(const ProcessViewer& viewer) {
  // Kept per serving thread: each answer writes over the last one's
  // readings, whose texts mostly stand from one second to the next.
  thread_local std::vector<core::ProcessReading> readings;
  // Starts out as success, so the branch that moves in a plain source's sample need not set it.
  std::expected<void, core::SamplingError> read;
  if (table_) {
    read = table_->sampleInto(viewer, readings);
  } else if (auto sampled = sampler_.sample()) {
    readings = std::move(*sampled);
  } else {
    read = std::unexpected(sampled.error());
  }
  if (!read) {
    const std::string why = read.error().describe();
    if (readFailureLogged_()) log_->error("Process read failed: {}", why);
    return sampling::encodeErrorReply("process read failed: " + why);
  }
  // Only a good read clears the state that gates the error line above, so it spans a run of
  // failures.
  readFailureLogged_.reset();
  // The compact form may decline these readings; the full encoding then carries the same ones.
  if (auto compact = sampling::encodeCompactSampleReply(readings)) return *std::move(compact);
  return sampling::encodeSampleReply(readings);
}

}  // namespace ombrelith::helper
