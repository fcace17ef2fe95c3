/*
 * Fills a placeholder sheet for one process and keeps its pid.
 */
#include "UI/Pages/Metrics/ProcessInfoSheet.h"

#include "Foundation/Texts.h"

namespace ombrelith::ui {

// Pid 412 reads "Process 412" when the name is empty and "make (412)" otherwise; the cast matches
// the width that %lld expects.
ProcessInfoSheet::ProcessInfoSheet(std::int32_t pid, const std::string& name, QWidget* parent)
    : PlaceholderSheet("info.circle",
                       name.empty() ? uiText("Process %lld", static_cast<std::int64_t>(pid))
                                    : uiText("%@ (%lld)", name, static_cast<std::int64_t>(pid)),
                       uiText("The inspector will show what this process uses, the files it has open, its network "
                              "connections and how it was started."),
                       parent),
      pid_(pid) {}

}  // namespace ombrelith::ui
