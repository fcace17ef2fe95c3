#pragma once

// The first tab of the process details window: the CPU and memory trail
// since the window opened, the process's facts, its two paths, its command
// line (only when readable) and its parent chain, whose rows open an
// ancestor in the same window. Drawn from the window's latest details and
// trail at every read; only the command line is kept from one read to the
// next, laid out again only when the arguments change, since a long one
// costs far more to lay out than all the rest.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Projects/ProcessRecords.h"
#include "UI/Shared/Apps/ProcessDetailsModel.h"

class QPlainTextEdit;
class QVBoxLayout;

namespace ombrelith::ui {

class ProcessOverviewTab : public QWidget {
  Q_OBJECT

 public:
  // `openAncestor` shows an ancestor in the window; `tellFilesFailed` shows
  // the sentence of a Show in Files that nothing could show.
  ProcessOverviewTab(std::function<void(std::int32_t)> openAncestor,
                     std::function<void(const std::string& text)> tellFilesFailed, QWidget* parent = nullptr);

  void show(const projects::ProcessDetails& details, const ProcessTrail& trail);

  // "Measuring…", "Not sampled", or none once two points came.
  static std::optional<std::string> trailNote(const ProcessTrail& trail, bool memory);
  // The path as shown: under the home folder with a tilde; "Not readable"
  // without one.
  static std::string pathText(const std::optional<std::string>& path, const std::string& home);
  // The command line as copied: each argument quoted for a POSIX shell
  // where it needs it; empty without arguments.
  static std::string commandLine(const projects::ProcessDetails& details) { return details.commandLine(); }
  static void copyCommandLine(const projects::ProcessDetails& details);
  // The most of a command line the tab lays out: wrapping a line of
  // megabytes takes seconds of a core, and a few KiB in a box of six lines
  // that scrolls is all anyone reads there; Copy gives the whole.
  static constexpr std::size_t shownCharacters = 4 * 1024;
  // The command line as shown: its first `shownCharacters` characters, then
  // "… (N more characters)" for the rest, which only the copy holds.
  static std::string shownCommandLine(const std::string& line);

 private:
  std::function<void(std::int32_t)> openAncestor_;
  std::function<void(const std::string& text)> tellFilesFailed_;
  // The command line's section, kept across reads (see the top).
  void showCommandLine(const projects::ProcessDetails& details);

  QWidget* content_ = nullptr;
  QVBoxLayout* layout_ = nullptr;
  QWidget* commandSection_ = nullptr;
  QPlainTextEdit* commandText_ = nullptr;
  std::optional<std::vector<std::string>> shownArguments_;
  std::string copiedLine_;  // the whole command line, as Copy gives it
};

}  // namespace ombrelith::ui
