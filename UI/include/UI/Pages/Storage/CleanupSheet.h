#pragma once

// The one sheet of every clean-up on the Storage page: the head (the kind's
// symbol, title and sentences), a body of pages (a spinner while the list
// loads, then the kind's own pages), the row with what is under way, the
// figures, the button that closes the sheet and the one that acts, and the
// confirmation the action asks for first. What differs from one clean-up to
// another is its Kind; each clean-up's sheet builds its pages, describes
// itself and calls start().

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ombrelith::ui {

class CleanupSheet : public QDialog {
  Q_OBJECT

 public:
  // What the sheet shows after its model changed.
  struct Status {
    int page = 0;
    // A move or removal runs: the bar shows (with how far it got for a
    // counted bar).
    bool working = false;
    std::optional<std::pair<std::int64_t, std::int64_t>> counted;
    bool showsFigures = true;
    std::string figures;
    bool canAct = false;
    bool confirming = false;
  };
  enum class Bar { busy, counted, none };
  struct Text {
    std::string text;
    QFont font;
  };
  struct Kind {
    std::string title;
    // None: the kind puts a head of its own in place (setHead).
    std::string symbol;
    QColor tint;
    int symbolSize = 36;
    std::vector<Text> texts;
    int width = 640;
    // The spinner page's least height; none when the sheet never waits.
    std::optional<int> waitingHeight = 240;
    Bar bar = Bar::busy;
    std::string closeTitle;  // "Done" when empty
    std::string actionTitle;
    bool actsOnReturn = false;
    // The confirmation: a question when the files stay somewhere (a removal
    // of downloads), else a warning with a destructive button.
    bool keepsFiles = false;
    std::function<std::string()> confirmationTitle;
    std::string confirmationDetail;
    std::string confirmTitle;
    // The model: its changed() redraws the sheet.
    QObject* model = nullptr;
    // Redraws the kind's pages and says what the sheet shows; none leaves
    // the sheet as it is.
    std::function<std::optional<Status>()> redraw;
    std::function<void()> close;
    std::function<void(bool)> setConfirming;
    std::function<void()> act;
  };

  int page() const;
  QPushButton& actionButton() const { return *action_; }
  QLabel& figures() const { return *figures_; }
  QMessageBox* confirmation() const;

 protected:
  explicit CleanupSheet(Kind kind, QWidget* parent = nullptr);

  // The labels of the kind's sentences under the title, in order.
  const std::vector<QLabel*>& headTexts() const { return headTexts_; }
  void setHead(QLayout* head);
  void addPage(QWidget* page);
  // Puts a widget between the body and the buttons.
  void addUnderBody(QWidget* widget);
  // Adds the buttons, follows the model and draws the sheet: the kind's
  // pages are in place by then.
  void start();

 protected slots:
  void refresh();

 private:
  void showConfirmation();

  Kind kind_;
  QVBoxLayout* column_;
  std::vector<QLabel*> headTexts_;
  QStackedWidget* body_;
  QProgressBar* bar_ = nullptr;
  QLabel* figures_ = nullptr;
  QPushButton* action_ = nullptr;
  QPointer<QDialog> confirmation_;
};

}  // namespace ombrelith::ui
