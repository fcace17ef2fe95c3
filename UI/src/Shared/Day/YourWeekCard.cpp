#include "UI/Shared/Day/YourWeekCard.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Log.h"
#include "Export/ImageExport.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Day/FigureColumnsLayout.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Crashes/CrashFilter.h"
#include "UI/Shared/Day/WeekDaysChart.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Reports/ExportLook.h"

namespace ombrelith::ui {

namespace {

constexpr const char* yourWeekDash = "\u2013";

QWidget* yourWeekFigureCell(const YourWeekContent::Figure& figure) {
  auto* cell = new QWidget;
  auto* lines = new QVBoxLayout(cell);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(2);
  lines->addWidget(cardLabel(figure.label, Tokens::Typography::subheadline(), true));
  auto* value = cardLabel(figure.value, cardDigitsFont(Tokens::Typography::figure(28)), false);
  value->setWordWrap(false);
  // The large figure keeps its whole line height however the row is squeezed.
  value->setMinimumHeight(value->sizeHint().height());
  lines->addWidget(value);
  if (figure.detail) lines->addWidget(cardLabel(*figure.detail, Tokens::Typography::subheadline(), true));
  lines->addStretch(1);
  return cell;
}

}  // namespace

// ---- Content ---------------------------------------------------------------------

bool YourWeekContent::hasChart(const core::WeeklyReport& report) {
  return std::any_of(report.activeByDay.begin(), report.activeByDay.end(),
                     [](const core::DayTotal& day) { return day.seconds > 0; });
}

std::optional<std::string> YourWeekContent::changeLine(const core::WeeklyReport& report) {
  const auto change = report.activeChange();
  if (!change) return std::nullopt;
  const auto amount = core::Formatters::percent(std::abs(*change) * 100, 0);
  if (*change >= 0) return uiText("%@ more than the week before", amount);
  return uiText("%@ less than the week before", amount);
}

std::vector<YourWeekContent::Figure> YourWeekContent::figures(const core::WeeklyReport& report,
                                                              const core::LocalCalendar& calendar) {
  using core::Formatters::hoursAndMinutes;
  std::vector<Figure> list;
  // Translator: Your week: time the computer was in use
  list.push_back({uiText("In use"), hoursAndMinutes(report.activeSeconds, 2), changeLine(report)});
  // Translator: Your week: average sleep per night
  list.push_back({uiText("Asleep a night"),
                  report.averageSleepSeconds ? hoursAndMinutes(*report.averageSleepSeconds, 2) : yourWeekDash,
                  std::nullopt});
  list.push_back({uiText("Data used"), core::Formatters::bytes(report.dataBytes), std::nullopt});
  list.push_back({uiText("Written to disk"), core::Formatters::bytes(report.writtenBytes), std::nullopt});
  // Translator: Your week: crash count
  list.push_back({uiText("Crashes"), core::Formatters::number(static_cast<double>(report.crashes), 0), std::nullopt});
  list.push_back({uiText("Busiest day"),
                  report.busiestDay ? HistoryDates::skeleton(*report.busiestDay, calendar, u"EEEE") : yourWeekDash,
                  std::nullopt});
  return list;
}

std::vector<std::string> YourWeekContent::header(const core::WeeklyReport& report,
                                                 const core::LocalCalendar& calendar) {
  std::vector<std::string> texts{HistoryDates::interval(report.start, report.end, calendar, u"MMMd")};
  if (report.recordingSince) {
    texts.push_back("\u00B7");
    // Translator: Your week: time in front started recording during the week, e.g. since Mon 3:10 PM
    texts.push_back(
        uiText("Time in use recorded since %@", HistoryDates::skeleton(*report.recordingSince, calendar, u"EEEjmm")));
  }
  return texts;
}

YourWeekContent::YourWeekContent(core::WeeklyReport report, core::LocalCalendar calendar, QWidget* parent)
    : QWidget(parent), report_(std::move(report)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::l));

  auto* headerLine = new QHBoxLayout;
  headerLine->setSpacing(static_cast<int>(Tokens::Spacing::s));
  for (const auto& text : header(report_, calendar))
    headerLine->addWidget(cardLabel(text, Tokens::Typography::subheadline(), true));
  headerLine->addStretch(1);
  column->addLayout(headerLine);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  auto* grid = new FigureColumnsLayout(figureColumns, static_cast<int>(Tokens::Spacing::xl),
                                       static_cast<int>(Tokens::Spacing::l));
  for (const auto& figure : figures(report_, calendar)) grid->addWidget(yourWeekFigureCell(figure));
  figureGrid_ = grid;
  top->addLayout(grid);
  // The chart takes the room first (up to its width), the space what is left.
  top->addStretch(0);
  wideSlot_ = top;
  column->addLayout(top);
  narrowSlot_ = new QVBoxLayout;
  narrowSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(narrowSlot_);

  if (hasChart(report_)) {
    // Translator: Your week: the chart of each day's time in use
    chart_ = new WeekDaysChart(report_.activeByDay, uiText("Time in use by day"),
                               Tokens::Colors::accent(desktopColorScheme()), calendar);
    wideGap_ = new QWidget;
    wideGap_->setFixedWidth(static_cast<int>(chartGap));
    wideGap_->hide();
    top->insertWidget(top->count() - 1, wideGap_);
  }

  if (!report_.topApps.empty()) {
    auto* apps = new QWidget;
    auto* flow = new FlowLayout(Tokens::Spacing::l, Tokens::Spacing::s, apps);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto count = std::min<std::size_t>(report_.topApps.size(), shownApps);
    for (std::size_t i = 0; i < count; ++i) {
      const auto& total = report_.topApps[i];
      auto* item = new QWidget;
      auto* parts = new QHBoxLayout(item);
      parts->setContentsMargins(0, 0, 0, 0);
      parts->setSpacing(static_cast<int>(Tokens::Spacing::xs));
      parts->addWidget(new AppIconView(total.app, Tokens::IconSize::small));
      // An app's name is outside text: plain, on one line.
      auto* name = cardLabel(total.app.name, Tokens::Typography::subheadline(), false);
      name->setWordWrap(false);
      parts->addWidget(name);
      parts->addWidget(cardLabel(core::Formatters::hoursAndMinutes(total.value, 2),
                                 cardDigitsFont(Tokens::Typography::subheadline()), true));
      flow->addWidget(item);
    }
    column->addWidget(apps);
  }
  arrange(false);
}

int YourWeekContent::figureColumnsShown() const {
  const auto* grid = static_cast<const FigureColumnsLayout*>(figureGrid_);
  return grid->columns(grid->geometry().width());
}

void YourWeekContent::arrange(bool wide) {
  wide_ = wide;
  if (!chart_) return;
  if (wide) {
    narrowSlot_->removeWidget(chart_);
    chart_->setMaximumWidth(static_cast<int>(wideChartWidth));
    wideSlot_->removeWidget(chart_);
    wideSlot_->addWidget(chart_, 1, Qt::AlignTop);
    wideGap_->show();
  } else {
    wideSlot_->removeWidget(chart_);
    chart_->setMaximumWidth(QWIDGETSIZE_MAX);
    narrowSlot_->addWidget(chart_);
    wideGap_->hide();
  }
}

void YourWeekContent::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool wide = isWide(event->size().width());
  if (wide != wide_) arrange(wide);
}

// ---- Image -------------------------------------------------------------------------

WeeklyImageView::WeeklyImageView(const core::WeeklyReport& report, core::LocalCalendar calendar, QWidget* parent)
    : QWidget(parent) {
  const auto scheme = desktopColorScheme();
  setAutoFillBackground(true);
  QPalette palette = Tokens::Colors::palette(scheme);
  palette.setColor(QPalette::Window, Tokens::Colors::windowBackground(scheme));
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(static_cast<int>(Tokens::Spacing::l));

  auto* title = new QHBoxLayout;
  title->setSpacing(static_cast<int>(Tokens::Spacing::s));
  if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) {
    auto* picture = new QLabel;
    picture->setFixedSize(28, 28);
    picture->setPixmap(icon.pixmap(28, 28));
    title->addWidget(picture);
  }
  // Translator: Title of the shared weekly image
  title->addWidget(cardLabel(uiText("My computer this week"), Tokens::Typography::figure(28), false));
  title->addStretch(1);
  column->addLayout(title);
  column->addWidget(new YourWeekContent(report, std::move(calendar)));
  column->addWidget(cardLabel("Ombrelith", Tokens::Typography::subheadline(), true));
}

std::optional<QByteArray> WeeklyImageView::png(const core::WeeklyReport& report, ColorScheme scheme) {
  // The standard figure size and the asked scheme while the picture is drawn.
  const ExportLook look(scheme);
  WeeklyImageView view(report);
  return exporting::ImageExport::png(view, imageWidth, imageScale);
}

// ---- Card ----------------------------------------------------------------------------

void YourWeekCard::loadWeek(PageServices& services, core::Date end, QObject* receiver,
                            std::function<void(core::WeeklyReport)> done) {
  auto history = services.history();
  auto crashes = services.sources().crashReports;
  auto makeLookup = services.sources().installedVersions;
  const bool hasBattery = services.metrics().hardware().hasBattery;
  loadOffInterfaceThread(
      services.runner(), receiver,
      [history, crashes, makeLookup, hasBattery, end] {
        const auto calendar = core::LocalCalendar::current();
        if (!history) {
          core::WeeklyReport empty;
          empty.end = end;
          const auto days = core::WeeklyReport::days(end, calendar);
          empty.start = days.empty() ? end - std::chrono::hours(24 * 7) : days.front().start;
          for (const auto& day : days) empty.activeByDay.push_back({day.start, 0});
          return empty;
        }
        core::WeeklyReportLoader::Sources sources;
        if (crashes) sources.crashReports = [crashes](core::Date since) { return crashes->reports(since); };
        // The package databases are read only when a crash needs comparing.
        if (makeLookup) sources.installedVersion = CrashFilter::lazy(makeLookup);
        sources.hasBattery = hasBattery;
        return core::WeeklyReportLoader::load(*history, sources, end, calendar);
      },
      std::move(done));
}

YourWeekCard::YourWeekCard(PageServices& services, QWidget* parent)
    : QWidget(parent), services_(services), now_([] { return core::ReferenceClock::now(); }) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  column_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column_->setContentsMargins(pad, pad, pad, pad);
  column_->setSpacing(static_cast<int>(Tokens::Spacing::m));

  // Owned by the card from the start: it joins the column only once a week is shown.
  actions_ = new QWidget(this);
  auto* row = new QHBoxLayout(actions_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  auto* save = new QToolButton;
  save->setText(QString::fromStdString(uiText("Save Report")));
  save->setIcon(Symbols::icon("doc.richtext"));
  save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  save->setPopupMode(QToolButton::InstantPopup);
  reportMenu_ = new QMenu(save);
  reportMenu_->addAction(QString::fromStdString(uiText("Last 7 Days\u2026")), this,
                         [this] { services_.saveUsageReport(core::UsageReport::Period::week); });
  reportMenu_->addAction(QString::fromStdString(uiText("Last 30 Days\u2026")), this,
                         [this] { services_.saveUsageReport(core::UsageReport::Period::month); });
  reportMenu_->addSeparator();
  reportMenu_->addAction(QString::fromStdString(uiText("Your Next Computer\u2026")), this,
                         [this] { services_.nextMac().setPresented(true); });
  save->setMenu(reportMenu_);
  row->addWidget(save);
  // No share service here: the week's picture is saved or copied.
  auto* saveImage =
      new QPushButton(Symbols::icon("square.and.arrow.down"), QString::fromStdString(uiText("Save Image\u2026")));
  auto* copy = new QPushButton(Symbols::icon("doc.on.doc"), QString::fromStdString(uiText("Copy Image")));
  saveImage_ = saveImage;
  copyImage_ = copy;
  connect(saveImage, &QPushButton::clicked, this, &YourWeekCard::chooseImageFile);
  connect(copy, &QPushButton::clicked, this, [this] { copyImage(); });
  row->addWidget(saveImage);
  row->addWidget(copy);

  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (started_) reload();
  });
  rebuild();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &YourWeekCard::rebuild);
}

void YourWeekCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void YourWeekCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_ || presenting_) return;
  started_ = true;
  reload();
}

void YourWeekCard::present(core::WeeklyReport report) {
  presenting_ = true;
  ++pass_;
  report_ = std::move(report);
  rebuild();
}

void YourWeekCard::reload() {
  if (presenting_) return;
  const auto pass = ++pass_;
  loadWeek(services_, now_(), this, [this, pass](core::WeeklyReport report) {
    if (pass != pass_) return;  // a newer load replaced this one
    report_ = std::move(report);
    rebuild();
  });
}

void YourWeekCard::rebuild() {
  column_->removeWidget(actions_);
  if (body_) {
    column_->removeWidget(body_);
    body_->deleteLater();
    body_ = nullptr;
    content_ = nullptr;
  }
  if (!report_) {
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    body_ = new QWidget;
    body_->setMinimumHeight(static_cast<int>(progressHeight));
    auto* centre = new QHBoxLayout(body_);
    centre->addWidget(bar, 0, Qt::AlignCenter);
    column_->addWidget(body_);
    actions_->hide();
    return;
  }
  content_ = new YourWeekContent(*report_);
  body_ = content_;
  column_->addWidget(body_);
  column_->addWidget(actions_);
  actions_->show();
}

std::string YourWeekCard::imageFileName() { return uiText("Your week") + ".png"; }

bool YourWeekCard::saveImage(const std::filesystem::path& file) {
  if (!report_) return false;
  const auto png = WeeklyImageView::png(*report_, desktopColorScheme());
  if (!png) {
    services_.showToast(uiText("Couldn't make the image."));
    return false;
  }
  QSaveFile out(QString::fromStdString(file.string()));
  if (!out.open(QIODevice::WriteOnly) || out.write(*png) != png->size() || !out.commit()) {
    core::logger("ui", "export")->error("Saving the week's image failed: {}", out.errorString().toStdString());
    services_.showToast(uiText("Couldn't save the image."));
    return false;
  }
  services_.showToast(uiText("Saved \u201C%@\u201D.", file.filename().string()));
  return true;
}

bool YourWeekCard::copyImage() {
  const auto png = report_ ? WeeklyImageView::png(*report_, desktopColorScheme()) : std::nullopt;
  if (png && exporting::ImageExport::copyToClipboard(*png)) {
    services_.showToast(uiText("Image copied."));
    return true;
  }
  services_.showToast(uiText("Couldn't make the image."));
  return false;
}

void YourWeekCard::chooseImageFile() {
  if (!report_) return;
  QFileDialog dialog(window(), QString::fromStdString(uiText("Save Image\u2026")));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("PNG (*.png)"));
  dialog.setDefaultSuffix(QStringLiteral("png"));
  auto folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  dialog.setDirectory(folder);
  dialog.selectFile(QString::fromStdString(imageFileName()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  saveImage(std::filesystem::path(dialog.selectedFiles().front().toStdString()));
}

}  // namespace ombrelith::ui
