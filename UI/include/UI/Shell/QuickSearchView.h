#pragma once

// The content of the quick-search panel: one field finds pages, running
// apps and processes, dev-server ports, a day's timeline and the app's
// actions, through the shared matcher. Up and Down move through the rows,
// Return (or a click) chooses one, Escape closes the panel. Without an
// explicit selection the first row is the selected one.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/Project.h"
#include "Core/Records/QuickSearch.h"
#include "Core/Records/Snapshot.h"
#include "UI/Foundation/Tokens.h"

class QLineEdit;
class QVBoxLayout;

namespace ombrelith::ui {

class QuickSearchView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int viewWidth = static_cast<int>(Tokens::Layout::quickSearchPanel.width());
  static constexpr int listHeight = 320;

  struct Sources {
    // The live model's latest snapshot; none before the first.
    std::function<std::optional<core::Snapshot>()> snapshot = [] { return std::nullopt; };
    std::function<std::vector<core::Project>()> projects = [] { return std::vector<core::Project>{}; };
  };
  // Runs a chosen row (the panel has been closed first).
  using Choose = std::function<void(const core::QuickSearchResult&)>;

  QuickSearchView(Sources sources, Choose choose, std::function<void()> close, QWidget* parent = nullptr);

  // The rows again, from the newest snapshot and projects.
  void refresh();
  void setQuery(const QString& query);
  QString query() const;

  const std::vector<core::QuickSearchResult>& results() const { return results_; }
  // The row whose id is selected; 0 without one or when it is gone.
  std::size_t selectedIndex() const;
  const std::optional<std::string>& selectedID() const { return selectedID_; }
  void selectNext();
  void selectPrevious();
  // Closes the panel and runs the row; a position outside the list does
  // nothing.
  void activate(std::size_t position);

  // The row's title as shown.
  static std::string title(const core::QuickSearchResult& result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildRows();

  Sources sources_;
  Choose choose_;
  std::function<void()> close_;
  std::vector<core::QuickSearchPage> pages_;
  std::vector<core::QuickSearchResult> results_;
  std::optional<std::string> selectedID_;
  QLineEdit* field_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
};

}  // namespace ombrelith::ui
