#pragma once

// The processes the task reader's first reading is held against: the helper
// itself and two children started for the purpose, one with ids of its own
// and one that made itself undumpable. The helper need not be able to signal
// them (its unit gives it no CAP_KILL, and a child with ids of its own is
// then out of its reach): each child ends itself when the helper closes its
// end of the child's link, at the end of the check or by dying, and at the
// latest a minute after it started.

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

#include "Core/Foundation/UniqueFd.h"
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

  // Lets both children end and reaps them, within a few seconds whatever
  // they do; or names the child that did not end in that time (it is left
  // to end itself).
  std::expected<void, std::string> end();

 private:
  struct Child {
    pid_t pid = -1;
    core::UniqueFd pidfd;
    // The child ends itself once this closes.
    core::UniqueFd link;
  };

  TaskReadingCheck() = default;
  std::vector<Child> children_;
  std::vector<KnownTask> known_;
};

}  // namespace ombrelith::helper
