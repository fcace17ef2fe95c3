#pragma once

// The process responsible for another one: the process it serves, which the
// app grouping attributes it to. This system has no facility that names it,
// so the answer is always none and the caller's parent walk decides; the rule
// over such a facility stays, for a function that answers it.

#include <cstdint>
#include <optional>

#include "Core/Foundation/Log.h"

namespace ombrelith::privateapis {

class ResponsiblePID {
 public:
  // A facility's answer for a pid; below 1 means no answer.
  using Function = std::int32_t (*)(std::int32_t);

  // The program-wide answer: none here. The first call logs that once.
  static std::optional<std::int32_t> responsible(std::int32_t pid);

  // Over a given function; null stands for a missing facility, logged once
  // at its first call.
  explicit ResponsiblePID(Function function) : function_(function) {}
  std::optional<std::int32_t> operator()(std::int32_t pid) const;

 private:
  Function function_;
  mutable core::LogOnce unavailableLogged_;
};

}  // namespace ombrelith::privateapis
