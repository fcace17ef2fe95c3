#pragma once

// The one tab of the Projects page that lists running things (dev servers,
// SSH sessions, Homebrew services, databases, simulators, dev tools): a
// heading with the summary, the bar while the first reading runs, the empty
// state once a reading found nothing, or the table of rows; it reads its
// model at once when it comes on screen and again at each interval while
// it stays. What differs from one list to another is its Kind; each tab
// describes itself, adds what it has beyond the shape and calls start().

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"

class QBoxLayout;
class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace ombrelith::ui {

class ProjectsListTab : public QWidget {
  Q_OBJECT

 public:
  using Timer = std::function<void(core::Duration delay, std::function<void()> fire)>;
  static constexpr std::chrono::seconds copiedFor{2};

  // The heading: the summary on a card with the quiet line beside it, on a
  // card with a sentence under it, or in a plain row.
  enum class Heading { quiet, note, plain };
  struct Column {
    std::string title;
    int width = 0;  // 0: the column takes the room left
  };
  // What a redraw found.
  struct Shown {
    bool waiting = false;  // no reading yet
    bool listing = false;  // the table shows
    int rows = 0;
  };
  struct Kind {
    QString name;
    QString tableName;
    Heading heading = Heading::quiet;
    std::string note;
    // The content scrolls inside the tab (under an overlay such as a toast).
    bool scrolls = false;
    bool waits = true;
    std::function<QWidget*()> empty;
    // The table: these columns, 43 points a row, or the kind's own table.
    std::vector<Column> columns;
    std::function<QTableWidget*()> table;
    // The table may give up height down to 120 points; else it keeps the
    // height of its rows and the page scrolls.
    bool mayShrink = false;
    std::function<int(int rows)> height;
    std::string footer;
    std::function<core::Date()> now;
    // Writes the heading and says what shows.
    std::function<Shown(core::Date now)> redraw;
    // Fills one row of the table; none when the kind fills its own table.
    std::function<void(QTableWidget& table, int row, core::Date now)> fillRow;
    // One reading: `current` tells whether the loop that asked still runs,
    // `next` waits for the next one. None: the tab does not read by itself.
    std::function<void(std::function<bool()> current, std::function<void()> next)> read;
    std::chrono::seconds interval{0};
    Timer timer;
    // Told when the tab comes on screen and leaves it.
    std::function<void(bool shown)> shown;
    // A second copy of the same text keeps its mark for the whole time
    // again; else the first copy's wait takes the mark.
    bool copyMarkRenews = false;
  };

  QLabel* summaryLabel() const { return summary_; }
  QTableWidget* table() const { return table_; }
  QWidget* emptyState() const { return empty_; }
  QWidget* spinner() const { return spinner_; }
  // The key of the text last copied, until its mark goes.
  const std::optional<std::string>& copied() const { return copied_; }
  // Puts a section below the list, above the closing stretch.
  void addBelow(QWidget* section);

 protected:
  explicit ProjectsListTab(Kind kind, QWidget* parent = nullptr);

  QLabel* quietLabel() const { return quiet_; }
  // The heading's row, for buttons beside the summary (none with a note).
  QBoxLayout* headingRow() const { return headingRow_; }
  void start();
  void refresh();
  // Puts `text` on the clipboard and marks `key` as copied for two seconds.
  void copyText(const std::string& text, const std::string& key);

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void pass(std::uint64_t loop);

  Kind kind_;
  QVBoxLayout* column_;
  QBoxLayout* headingRow_ = nullptr;
  QLabel* summary_;
  QLabel* quiet_ = nullptr;
  QWidget* spinner_ = nullptr;
  QWidget* empty_;
  QTableWidget* table_;
  QLabel* footer_ = nullptr;
  std::optional<std::string> copied_;
  std::uint64_t copies_ = 0;
  std::uint64_t loop_ = 0;
};

}  // namespace ombrelith::ui
