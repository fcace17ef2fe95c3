#pragma once

// The Your Week card of the History page: the last seven days of use (time
// in use with its change against the week before, sleep a night, data used,
// written to disk, crashes and the busiest day), a chart of time in use per
// day beside the figures on a wide card or under them on a narrow one, the
// apps most in front, and an action row to save the 7- or 30-day usage
// report, open the next-computer report, and save or copy the week as an
// image. The week loads on first showing and again for each new history
// generation; the last week stays on screen until the new one arrives.

#include <QByteArray>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/WeeklyReport.h"
#include "UI/Foundation/Tokens.h"

class QAbstractButton;
class QBoxLayout;
class QLayout;
class QMenu;
class QVBoxLayout;

namespace ombrelith::ui {

class PageServices;
class WeekDaysChart;

// The summary of one week, as the card and the shared image show it.
class YourWeekContent : public QWidget {
 public:
  static constexpr double wideThreshold = Tokens::Layout::weekWideThreshold;  // 820
  static constexpr double wideChartWidth = 360;
  static constexpr double chartGap = 32;
  static constexpr int shownApps = 4;
  static constexpr int figureColumns = 3;  // at most, when the width holds them

  explicit YourWeekContent(core::WeeklyReport report, core::LocalCalendar calendar = core::LocalCalendar::current(),
                           QWidget* parent = nullptr);

  // Wide from 820 points on.
  static bool isWide(double width) { return width >= wideThreshold; }
  // Whether any day had time in use: only then is there a chart.
  static bool hasChart(const core::WeeklyReport& report);
  // "12% more than the week before"; none without an hour or more the week before.
  static std::optional<std::string> changeLine(const core::WeeklyReport& report);
  struct Figure {
    std::string label;
    std::string value;
    std::optional<std::string> detail;
    friend bool operator==(const Figure&, const Figure&) = default;
  };
  // The six figures, row by row.
  static std::vector<Figure> figures(const core::WeeklyReport& report, const core::LocalCalendar& calendar);
  // The header line's texts: the week's dates, then the recording start if any.
  static std::vector<std::string> header(const core::WeeklyReport& report, const core::LocalCalendar& calendar);

  const core::WeeklyReport& report() const { return report_; }
  bool showsWide() const { return wide_; }
  WeekDaysChart* chart() const { return chart_; }
  // The columns the six figures stand in at the present width.
  int figureColumnsShown() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool wide);

  core::WeeklyReport report_;
  bool wide_ = false;
  WeekDaysChart* chart_ = nullptr;
  QBoxLayout* wideSlot_ = nullptr;
  QVBoxLayout* narrowSlot_ = nullptr;
  QWidget* wideGap_ = nullptr;
  QLayout* figureGrid_ = nullptr;
};

// The picture of a week: a title line with the app's icon, the week as the
// card shows it (always narrow), and the product's name, 720 points wide on
// the window colour.
class WeeklyImageView : public QWidget {
 public:
  static constexpr int imageWidth = 720;
  static constexpr double imageScale = 2;
  static constexpr int inset = 32;

  explicit WeeklyImageView(const core::WeeklyReport& report,
                           core::LocalCalendar calendar = core::LocalCalendar::current(), QWidget* parent = nullptr);

  // The week as PNG bytes (1,440 pixels wide) in a scheme, drawn at the
  // standard figure size whatever the user chose; none when it cannot be made.
  static std::optional<QByteArray> png(const core::WeeklyReport& report, ColorScheme scheme);
};

class YourWeekCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr double progressHeight = 140;

  explicit YourWeekCard(PageServices& services, QWidget* parent = nullptr);

  // Gathers the week ending at `end` off the interface thread: the history
  // store's views, the crash reports in their installed versions and the
  // battery flag, as the page services have them now.
  static void loadWeek(PageServices& services, core::Date end, QObject* receiver,
                       std::function<void(core::WeeklyReport)> done);

  const std::optional<core::WeeklyReport>& report() const { return report_; }
  bool showsProgress() const { return !report_; }
  YourWeekContent* content() const { return content_; }
  QMenu& reportMenu() const { return *reportMenu_; }
  QAbstractButton& saveImageButton() const { return *saveImage_; }
  QAbstractButton& copyImageButton() const { return *copyImage_; }

  // The suggested name of the saved image: "Your week.png" in the user's language.
  static std::string imageFileName();
  // Writes the week's image to a file (replacing it only once complete);
  // false, with the reason in the toast, when it cannot.
  bool saveImage(const std::filesystem::path& file);
  bool copyImage();

  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  // Shows a given week and loads nothing (previews).
  void present(core::WeeklyReport report);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void reload();
  void rebuild();
  void chooseImageFile();

  PageServices& services_;
  std::function<core::Date()> now_;
  std::optional<core::WeeklyReport> report_;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  YourWeekContent* content_ = nullptr;
  QMenu* reportMenu_;
  QAbstractButton* saveImage_ = nullptr;
  QAbstractButton* copyImage_ = nullptr;
  QWidget* actions_;
  bool started_ = false;
  bool presenting_ = false;
  std::uint64_t pass_ = 0;
};

}  // namespace ombrelith::ui
