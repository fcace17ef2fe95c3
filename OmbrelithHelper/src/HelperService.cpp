#include "OmbrelithHelper/HelperService.h"

#include <spdlog/logger.h>

#include "Sampling/HelperContract.h"

namespace ombrelith::helper {

using sampling::HelperRequest;

HelperService::HelperService(core::ProcessSource& sampler, std::string version)
    : sampler_(sampler), version_(version.empty() ? "0" : std::move(version)), log_(core::logger("helper", "helper")) {}

std::string HelperService::answer(std::string_view requestLine) {
  auto request = sampling::decodeRequest(requestLine);
  if (!request) return sampling::encodeErrorReply("unreadable request: " + request.error());
  switch (*request) {
    case HelperRequest::sample: return sampleReply();
    case HelperRequest::version: return sampling::encodeVersionReply(version_);
  }
  return sampling::encodeErrorReply("unreadable request");
}

std::string HelperService::sampleReply() {
  auto readings = sampler_.sample();
  if (!readings) {
    const std::string why = readings.error().describe();
    if (readFailureLogged_()) log_->error("Process read failed: {}", why);
    return sampling::encodeErrorReply("process read failed: " + why);
  }
  readFailureLogged_.reset();
  return sampling::encodeSampleReply(*readings);
}

}  // namespace ombrelith::helper
