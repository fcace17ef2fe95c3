#pragma once

// The History page's month-and-year recap: one calendar month or year at a
// time, a switch between the two, Earlier and Later, the period's figures in
// a two-row grid, up to three lists of apps, and the recap as a picture to
// save or copy. The body (LookingBackContent) is drawn again inside the
// picture. A load is keyed by the span, the anchor and the history
// generation: a new key starts a load, and the answer of a load a newer one
// replaced (or that ran while the card left the screen) is dropped.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/PeriodRecap.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "UI/Foundation/Tokens.h"

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace ombrelith::ui {

class LiveMetrics;
class PageServices;

// The recap body: the "Recorded since" line, the figure grid, the app lists.
class LookingBackContent : public QWidget {
 public:
  struct Cell {
    std::string title;  // empty: the cell stays blank
    std::string value;
    std::optional<std::string> detail;
    friend bool operator==(const Cell&, const Cell&) = default;
  };
  struct AppList {
    std::string title;
    std::vector<core::AppTotal> apps;
    bool showsTime = true;
  };

  LookingBackContent(const core::PeriodRecap& recap, const core::LocalCalendar& calendar,
                     QWidget* parent = nullptr);

  // "25% less than the month before"; none without a change.
  static std::optional<std::string> changeText(const core::PeriodRecap& recap);
  // The six cells, row by row.
  static std::vector<Cell> cells(const core::PeriodRecap& recap, const core::LocalCalendar& calendar);
  // The lists that have entries, in order.
  static std::vector<AppList> lists(const core::PeriodRecap& recap);
  // "Recorded since Mar 3, 2026" when recording began inside the period.
  static std::optional<std::string> recordedSince(const core::PeriodRecap& recap, const core::LocalCalendar& calendar);
};

// The picture of a recap: the app's icon and title, the recap body and the
// product's name, 720 points wide with a margin of 32 on the window
// background, drawn at the standard figure size.
class RecapImageView : public QWidget {
 public:
  static constexpr int width = 720;
  static constexpr double scale = 2;

  RecapImageView(const core::PeriodRecap& recap, const core::LocalCalendar& calendar, QWidget* parent = nullptr);

  // "My computer in October" or "My computer in 2026".
  static std::string shareTitle(const core::PeriodRecap& recap, const core::LocalCalendar& calendar);
  // The title as a file name: "/" and control characters replaced, ".png" added.
  static std::string fileName(const core::PeriodRecap& recap, const core::LocalCalendar& calendar);
  // The picture as PNG in a scheme, at scale 2 (1,440 pixels wide); none
  // when it cannot be made. The user's figure size comes back afterwards.
  static std::optional<QByteArray> png(const core::PeriodRecap& recap, ColorScheme scheme,
                                       const core::LocalCalendar& calendar);
};

class LookingBackCard : public QWidget {
  Q_OBJECT

 public:
  using Span = core::PeriodRecap::Span;

  struct Period {
    Span span = Span::month;
    core::Date anchor;
    friend bool operator==(const Period&, const Period&) = default;
  };
  struct Key {
    Span span = Span::month;
    core::Date anchor;
    std::int64_t generation = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  static constexpr double progressHeight = 160, emptyHeight = 80, titleWidth = 110;

  LookingBackCard(PageServices& services, core::Date now, QWidget* parent = nullptr);

  // December: this year; 1 to 15 January: last year; else this month.
  static Period initialPeriod(core::Date now, const core::LocalCalendar& calendar);
  // The anchor moved by whole months or years; none when it cannot be formed.
  static std::optional<core::Date> movedAnchor(Span span, core::Date anchor, int steps,
                                               const core::LocalCalendar& calendar);
  // Later while the period has begun; Earlier while it ends after the first
  // recorded moment (never before that is known).
  static bool canMove(Span span, core::Date anchor, int steps, std::optional<core::Date> first, core::Date now,
                      const core::LocalCalendar& calendar);
  // "October 2026" or "2026".
  static std::string periodTitle(Span span, core::Date anchor, const core::LocalCalendar& calendar);

  Span span() const { return span_; }
  core::Date anchor() const { return anchor_; }
  const std::optional<core::PeriodRecap>& recap() const { return recap_; }
  const std::optional<core::Date>& first() const { return first_; }
  Key key() const;
  void setSpan(Span span);
  void move(int steps);
  bool canMove(int steps) const;
  // The shown recap as a picture: saved through a file chooser, or copied.
  void saveImage();
  void copyImage();
  void useCalendar(core::LocalCalendar calendar) { calendar_ = std::move(calendar); }

  QToolButton& earlierButton() const { return *earlier_; }
  QToolButton& laterButton() const { return *later_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void load();
  void rebuild();
  void refreshHeader();

  PageServices& services_;
  core::LocalCalendar calendar_;
  Span span_;
  core::Date anchor_;
  std::optional<core::PeriodRecap> recap_;
  std::optional<core::Date> first_;
  std::optional<Key> loadedKey_;
  std::uint64_t pass_ = 0;
  QToolButton* monthButton_;
  QToolButton* yearButton_;
  QToolButton* earlier_;
  QToolButton* later_;
  QLabel* title_;
  QVBoxLayout* body_;
};

}  // namespace ombrelith::ui
