#pragma once

// The processes the task reader's first reading is held against: the helper
// itself and two children started for the purpose, one with ids of its own
// and one that made itself undumpable. Each child is killed and reaped when
// the check ends.

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

#include "OmbrelithHelper/TaskIterator.h"

namespace ombrelith::helper {

class TaskReadingCheck {
 public:
  // The helper and both children, each with what /proc and the process
  // itself say of it, once both children are ready; or why they are not.
  static std::expected<TaskReadingCheck, std::string> start();
  TaskReadingCheck(TaskReadingCheck&& other) noexcept;
  TaskReadingCheck& operator=(TaskReadingCheck&&) = delete;
  ~TaskReadingCheck();

  const std::vector<KnownTask>& known() const { return known_; }

 private:
  TaskReadingCheck() = default;
  std::vector<pid_t> children_;
  std::vector<KnownTask> known_;
};

}  // namespace ombrelith::helper
