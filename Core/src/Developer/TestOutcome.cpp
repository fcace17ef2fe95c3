/*
 * Decodes a process wait status into a test outcome: the low seven bits hold the ending signal,
 * the next byte the exit code.
 */
#include "Core/Developer/TestOutcome.h"

namespace ombrelith::core {

TestOutcome testOutcome(std::int32_t waitStatus) {
  const auto status = static_cast<std::uint32_t>(waitStatus);
  const std::uint32_t signal = status & 0x7f;
  if (signal > 15) return TestOutcome::failed;  // 127 marks a stopped process
  switch (signal) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 15:
      return TestOutcome::cancelled;
    case 0:
      break;
    default:
      return TestOutcome::failed;
  }
  const std::uint32_t exitStatus = (status >> 8) & 0xff;
  if (exitStatus == 0) return TestOutcome::passed;
  // A shell reports death by signal as 128 plus its number: 130 is 128 + 2, 143 is 128 + 15.
  if (exitStatus == 130 || exitStatus == 143) return TestOutcome::cancelled;
  return TestOutcome::failed;
}

}  // namespace ombrelith::core
