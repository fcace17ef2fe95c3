#pragma once

// Whatever reads the desk now: the live desk reader, or the demonstration's
// simulated one. Every call blocks until the reading is done: run them off
// the interface thread.

#include "Core/Analyses/DeskDetails.h"
#include "Core/Analyses/DeskSample.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::core {

class DeskSource {
 public:
  virtual ~DeskSource() = default;
  // A reading of the desk taken now, stamped with `at` (not with the time the
  // reading finished).
  virtual DeskSample sample(Date at) = 0;
  // The displays, ports and wired devices now.
  virtual DeskDetails details() = 0;
};

}  // namespace ombrelith::core
