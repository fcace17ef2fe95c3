// The helper's request line as the helper reads it, and the helper service's
// answer to it. A request that decodes must survive being written and read
// again; every answer must be one line the app can read back: the readings
// for "sample", the version for "version", a figure or null for each pid of
// "footprints" (none here: the table has no such figures), an error object
// for anything else.

#include <spdlog/logger.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Core/Records/ProcessSource.h"
#include "OmbrelithHelper/HelperService.h"
#include "Sampling/HelperContract.h"

namespace {

using namespace ombrelith;

// A fixed process table, so that every answer is a pure function of the line.
class FixedProcesses final : public core::ProcessSource {
 public:
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override { return readings(); }

  static const std::vector<core::ProcessReading>& readings() {
    static const std::vector<core::ProcessReading> fixed{
        {1, 0, 0, "systemd", "/usr/lib/systemd/systemd", core::dateFromReference(787000000.25),
         std::chrono::milliseconds(1500), 12 << 20, 4096, 8192, 0, true, 17},
        {4242, 1, 1000, "bad\nname\u00e9", std::nullopt, core::dateFromReference(-3.5), {}, 0, 0, 0, 0, false, 0},
    };
    return fixed;
  }
};

constexpr std::string_view version = "1.2.3";

std::vector<sampling::HelperDriveLog> fixedDriveLogs() {
  ombrelith::platform::NvmeHealthLog page{};
  page[5] = 9;
  return {{"nvme0", page}};
}

helper::HelperService& service() {
  static FixedProcesses source;
  static helper::HelperService* instance = [] {
    core::logger("helper", "helper")->set_level(spdlog::level::off);
    // A fixed drive list: the target must not read this machine's devices.
    return new helper::HelperService(source, std::string(version), [] { return fixedDriveLogs(); });
  }();
  return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::sampling;
  const std::string_view line(reinterpret_cast<const char*>(data), size);

  auto request = decodeRequest(line);
  std::vector<std::int32_t> pids;
  if (request && *request == HelperRequest::footprints) {
    auto read = decodeFootprintRequest(line);
    if (!read) std::abort();
    pids = std::move(*read);
    auto again = decodeFootprintRequest(encodeFootprintRequest(pids));
    if (!again || *again != pids) std::abort();
  } else if (request) {
    auto again = decodeRequest(encodeRequest(*request));
    if (!again || *again != *request) std::abort();
  }

  const std::string answer = service().answer(line);
  // The reply is framed by its newline: one inside would split it.
  if (answer.find('\n') != std::string::npos) std::abort();
  if (request && *request == HelperRequest::sample) {
    auto readings = decodeSampleReply(answer);
    if (!readings || *readings != FixedProcesses::readings()) std::abort();
  } else if (request && *request == HelperRequest::smart) {
    auto logs = decodeSmartReply(answer);
    if (!logs || *logs != fixedDriveLogs()) std::abort();
  } else if (request && *request == HelperRequest::footprints) {
    auto footprints = decodeFootprintReply(answer, pids.size());
    if (!footprints || std::ranges::any_of(*footprints, [](const auto& bytes) { return bytes.has_value(); }))
      std::abort();
  } else if (request && *request == HelperRequest::version) {
    auto text = decodeVersionReply(answer);
    if (!text || *text != version) std::abort();
  } else {
    auto refused = decodeSampleReply(answer);
    if (refused || refused.error().kind != HelperReplyError::Kind::helperFailed) std::abort();
    auto refusedVersion = decodeVersionReply(answer);
    if (refusedVersion || refusedVersion.error().kind != HelperReplyError::Kind::helperFailed) std::abort();
  }
  return 0;
}
