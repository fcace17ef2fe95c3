#pragma once

// Why a sampler's read failed: a kernel call that did not succeed, or a
// system control that could not be read. The samplers report it; the
// snapshot sampler logs it and goes on with an empty figure for that tick.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct SamplingError {
  // A kernel call returned this code instead of success.
  struct Kernel {
    std::int32_t code = 0;
    friend bool operator==(const Kernel&, const Kernel&) = default;
  };
  // A system control could not be read.
  struct Sysctl {
    std::string name;              // exactly as it was asked for
    std::int32_t errorNumber = 0;  // the errno the call left
    friend bool operator==(const Sysctl&, const Sysctl&) = default;
  };

  std::variant<Kernel, Sysctl> value;

  static SamplingError kernel(std::int32_t code) { return {Kernel{code}}; }
  static SamplingError sysctl(std::string name, std::int32_t errorNumber) {
    return {Sysctl{std::move(name), errorNumber}};
  }

  // The form written to the log: the case with its values, for example
  // `kernel(5)` or `sysctl(name: "hw.memsize", errno: 2)`.
  std::string describe() const;

  friend bool operator==(const SamplingError&, const SamplingError&) = default;
};
OMBRELITH_RECORD(SamplingError::Kernel, code);
OMBRELITH_RECORD(SamplingError::Sysctl, name, errorNumber);
OMBRELITH_RECORD(SamplingError, value);

}  // namespace ombrelith::core
