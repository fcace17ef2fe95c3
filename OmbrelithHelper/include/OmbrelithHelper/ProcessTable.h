#pragma once

// A process source that answers each client with the processes its user may
// see (see HiddenProcesses.h).

#include <expected>
#include <vector>

#include "Core/Records/ProcessReading.h"
#include "Core/Records/ProcessSource.h"
#include "Core/Records/SamplingError.h"
#include "OmbrelithHelper/HiddenProcesses.h"

namespace ombrelith::helper {

class ProcessTable : public core::ProcessSource {
 public:
  virtual std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleFor(
      const ProcessViewer& viewer) = 0;
};

}  // namespace ombrelith::helper
