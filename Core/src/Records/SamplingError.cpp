/*
 * Puts a sampling failure into words, testing for a kernel error first and reading anything else
 * as a sysctl error.
 */
#include "Core/Records/SamplingError.h"

#include <fmt/format.h>

namespace ombrelith::core {

std::string SamplingError::describe() const {
  if (const auto* k = std::get_if<Kernel>(&value)) return fmt::format("kernel({})", k->code);
  const auto& s = std::get<Sysctl>(value);
  return fmt::format("sysctl(name: \"{}\", errno: {})", s.name, s.errorNumber);
}

}  // namespace ombrelith::core
