#pragma once

// The Storage page's card of space the clean-ups could get back: its header
// sums it up; opened, it lists each kind worth the trouble (50 MB or more),
// largest first, each with "Review…" opening its clean-up, then the cloud
// folders' downloads and what sits in the Trash. The figures are the hub's;
// the card keeps only whether it is open.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UI/Shared/Storage/Reclaimable.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

class QToolButton;
class QVBoxLayout;

namespace ombrelith::ui {

class StorageCleanups;

class ReclaimableCard final : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { messages, backups, downloads, mail, developer, screenshots };
  struct Line {
    Kind kind;
    std::uint64_t bytes = 0;
    std::string_view symbol;
    friend bool operator==(const Line&, const Line&) = default;
  };
  // A line or the cloud row counts only from this many bytes.
  static constexpr std::uint64_t threshold = 50'000'000;
  // From this many rows the rows scroll in a fixed height.
  static constexpr int scrollingRows = 5;
  static constexpr int scrollHeight = 120;

  // Where nothing could show the Trash, `tell` gets the sentence that says so.
  using FilesNotice = std::function<void(const std::string& text)>;
  ReclaimableCard(StorageCleanups& cleanups, core::Preferences& preferences, FilesNotice tell,
                  QWidget* parent = nullptr);

  static std::string title(Kind kind);
  static std::vector<Line> lines(const Reclaimable& figures);
  static std::string headerText(const Reclaimable& figures, std::uint64_t cloudBytes);
  static bool isShown(const std::optional<Reclaimable>& figures, std::uint64_t cloudBytes);
  // The rows of the opened card: lines, the cloud row, the Trash row.
  static int rowCount(const Reclaimable& figures, std::uint64_t cloudBytes);
  static bool showsDivider(const Reclaimable& figures, std::uint64_t cloudBytes);

  bool expanded() const;
  void setExpanded(bool expanded);
  // Opens the clean-up behind a line.
  void open(Kind kind);
  // Shows the desktop's Trash.
  static void openTrash(const std::string& home, FilesNotice tell);

  QString summaryText() const;
  // The opened card's row titles, top to bottom (for tests and the gallery).
  QStringList rowTitles() const;
  bool isScrolling() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  StorageCleanups& cleanups_;
  FilesNotice tell_;
  core::Preferences& preferences_;
  QToolButton* header_;
  QWidget* details_;
  QVBoxLayout* body_;
  bool scrolling_ = false;
};

}  // namespace ombrelith::ui
