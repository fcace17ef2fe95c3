/*
 * Asks a system function which process is responsible for another, and gives nullopt when there is
 * no such function or no usable answer.
 */
#include "PrivateAPIs/ResponsiblePID.h"

namespace ombrelith::privateapis {

std::optional<std::int32_t> ResponsiblePID::operator()(std::int32_t pid) const {
  if (!function_) {
    if (unavailableLogged_())
      core::logger("privateapis", "responsibility")->info("no responsible-process facility; using the ppid walk");
    return std::nullopt;
  }
  std::int32_t answer = function_(pid);
  // Answers below 1 name no process.
  if (answer < 1) return std::nullopt;
  return answer;
}

std::optional<std::int32_t> ResponsiblePID::responsible(std::int32_t pid) {
  static const ResponsiblePID shared(nullptr);
  return shared(pid);
}

}  // namespace ombrelith::privateapis
