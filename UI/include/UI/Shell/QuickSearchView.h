#pragma once

// The content of the quick-search panel: one field finds pages, running
// apps and processes, dev-server ports, a day's timeline and the app's
// actions, through the shared matcher, and (when the on-device assistant is
// offered) takes a question, whose answer then replaces the rows. Up and
// Down move through the rows, Return (or a click) chooses one, Ctrl+Backspace
// asks to quit the chosen app or process, Escape closes the panel. Without
// an explicit selection the first row is the selected one.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/Project.h"
#include "Core/Records/QuickSearch.h"
#include "Core/Records/Snapshot.h"
#include "UI/Foundation/Tokens.h"

class QLabel;
class QLineEdit;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace ombrelith::ui {

class AskAnswerView;
class AskModel;
class ConfirmedAction;
class LiveMetrics;

class QuickSearchView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int viewWidth = static_cast<int>(Tokens::Layout::quickSearchPanel.width());
  static constexpr int listHeight = 320;

  struct Sources {
    // The live model's latest snapshot; none before the first.
    std::function<std::optional<core::Snapshot>()> snapshot = [] { return std::nullopt; };
    std::function<std::vector<core::Project>()> projects = [] { return std::vector<core::Project>{}; };
    // Whether this computer has a battery: the battery page is "Energy"
    // without one.
    std::function<bool()> hasBattery = [] { return true; };
    // The assistant: its model (its answer replaces the rows while it is not
    // idle), whether asking is offered (asked once, when the view is made),
    // and what asking a question does.
    AskModel* ask = nullptr;
    std::function<bool()> canAsk = [] { return false; };
    std::function<void(const std::string&)> askQuestion = [](const std::string&) {};
    // Puts up the quit confirmation over the panel: for an app row with its
    // pids in the latest snapshot, for a process row with none.
    std::function<void(const core::QuickSearchResult&, std::vector<std::int32_t>)> quit =
        [](const core::QuickSearchResult&, std::vector<std::int32_t>) {};
    // True once the panel shows the view, false when it goes: the live
    // model samples at the visible cadence and the projects poll meanwhile.
    std::function<void(bool)> shown = [](bool) {};
    // The shared confirm-then-terminate flow: the view shows its requests
    // for the panel.
    ConfirmedAction* confirmations = nullptr;
    // When set, the rows follow each of its new snapshots.
    LiveMetrics* metrics = nullptr;
  };
  // Runs a chosen row (the panel has been closed first).
  using Choose = std::function<void(const core::QuickSearchResult&)>;

  QuickSearchView(Sources sources, Choose choose, std::function<void()> close, QWidget* parent = nullptr);
  ~QuickSearchView() override;

  // The rows again, from the newest snapshot and projects.
  void refresh();
  // The rows again for the query, over the snapshot taken last.
  void rematch();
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
  // Asks to quit the app or process of the row; other rows do nothing.
  void quit(std::size_t position);

  bool canAsk() const { return canAsk_; }
  // Whether the answer shows in place of the rows.
  bool showsAnswer() const;
  QString footerText() const;
  QString prompt() const;
  AskAnswerView* answerView() const { return answer_; }
  // The quit confirmation shown over the panel, if any.
  QMessageBox* confirmation() const;

  // The row's title as shown.
  static std::string title(const core::QuickSearchResult& result);
  // The symbol at the start of a row that shows no app icon: the one the app
  // draws for the same subject elsewhere (a page's sidebar symbol, the
  // toolbar's recording and diagnosis symbols).
  static std::string_view symbol(const core::QuickSearchResult& result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuildRows();
  // Scrolls the list so that the selected row shows whole.
  void revealSelectedRow();
  void queryEdited();
  void askChanged();
  void setShown(bool shown);
  void presentConfirmation();

  Sources sources_;
  Choose choose_;
  std::function<void()> close_;
  std::vector<core::QuickSearchPage> pages_;
  std::vector<core::QuickSearchResult> results_;
  std::optional<std::string> selectedID_;
  core::QuickSearchActionTitles actionTitles_;
  std::optional<core::QuickSearchIndex> index_;
  bool canAsk_ = false;
  bool shown_ = false;
  QLineEdit* field_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QScrollArea* list_ = nullptr;
  AskAnswerView* answer_ = nullptr;
  QLabel* footer_ = nullptr;
  QPointer<QMessageBox> confirmation_;
};

}  // namespace ombrelith::ui
