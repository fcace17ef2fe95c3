#pragma once

// The process inspector, shown over a metric page while the navigation names
// a process to inspect (Get Info). For now it is the inspector's least form:
// the process's name and what the inspector will show. Closing it puts the
// request away.

#include <cstdint>
#include <string>

#include "UI/Foundation/PlaceholderSheet.h"

namespace ombrelith::ui {

class ProcessInfoSheet : public PlaceholderSheet {
  Q_OBJECT

 public:
  // `name` is the process's name, empty when the app list does not hold it.
  ProcessInfoSheet(std::int32_t pid, const std::string& name, QWidget* parent = nullptr);

  std::int32_t pid() const { return pid_; }

 private:
  std::int32_t pid_;
};

}  // namespace ombrelith::ui
