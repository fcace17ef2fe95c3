/*
 * Runs a tool as a child process and hands back its output only if the run stayed within its
 * limits and the text is valid UTF-8. A failed start, a timeout, too much output and bad encoding
 * end alike in nullopt, so a caller learns that there is no usable text but not why.
 */
#include "Protections/Command.h"

#include <chrono>

#include "Core/Foundation/UnicodeText.h"
#include "Platform/ChildProcess.h"

namespace ombrelith::protections {

namespace {

// Far above what any of the tools prints; past it the run is cut and fails.
constexpr std::size_t outputLimit = std::size_t{16} << 20;

core::Duration seconds(double value) {
  return std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(value));
}

}  // namespace

std::optional<std::string> Command::run(const std::string& path, const std::vector<std::string>& arguments,
                                        double timeout) {
  platform::ChildRequest request;
  request.path = path;
  request.arguments = arguments;
  // A negative or NaN timeout fails the comparison and becomes zero before the conversion.
  request.timeout = seconds(timeout > 0 ? timeout : 0);
  request.stopGrace = seconds(stopGraceSeconds);
  request.drainGrace = seconds(stopGraceSeconds);
  request.outputLimit = outputLimit;
  request.mergeErrors = true;
  auto result = platform::runChild(request);
  if (!result) return std::nullopt;
  if (result->timedOut || result->outputTooLarge || result->outputHeldAfterExit || result->outputLeftOpen)
    return std::nullopt;
  if (!core::unicode::isValidUTF8(result->output)) return std::nullopt;
  return std::move(result->output);
}

}  // namespace ombrelith::protections
