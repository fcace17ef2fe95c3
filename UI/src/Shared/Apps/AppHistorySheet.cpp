/*
 * Shows one app's history in a dialog with a period picker and three stacked pages: progress,
 * empty and history. Control goes round through the model: a click on a period sets the model's
 * span, the model's signals bring the sheet to showApp and loadIfNeeded, and a stored result
 * arrives through loadedChanged at showLoaded, which builds the history page anew. The last
 * requested pair of app and span is remembered so that repeated signals do not start the same load
 * twice. Showing the dialog forces a load, and closing it forgets the pair.
 */
#include "UI/Shared/Apps/AppHistorySheet.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Apps/AppHistoryChart.h"
#include "UI/Shared/Apps/UsualDayRow.h"
#include "UI/Shared/Apps/WeekRhythmView.h"

namespace ombrelith::ui {

namespace app_history_sheet {

// A figure tile: title, value (or its compact form where the value does not
// fit on one line) and caption, on a card.
class Tile final : public QWidget {
 public:
  // Both forms of the value are kept because resizeEvent chooses between them again at each new
  // width. Without a compact form the label simply keeps the full value.
  Tile(const AppHistorySheet::TileTexts& texts, std::optional<std::string> compact)
      : value_(QString::fromStdString(texts.value)), compact_(compact ? QString::fromStdString(*compact) : QString()) {
    const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(2);
    column->addWidget(cardLabel(texts.title, Tokens::Typography::subheadline(), true));
    figure_ = cardLabel(texts.value, cardDigitsFont(Tokens::Typography::figure(28)), false);
    // Ignored lets the layout make the label narrower than its text. Otherwise the long value
    // would hold the tile wide, and the compact form would never be needed.
    figure_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(figure_);
    // A blank stands in for a missing caption so that the line keeps its height and the figures of
    // neighbouring tiles stay level.
    column->addWidget(cardLabel(texts.caption.empty() ? " " : texts.caption, Tokens::Typography::subheadline(), true));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (compact_.isEmpty()) return;
    // The longer value whenever it fits on one line.
    const bool fits = figure_->fontMetrics().horizontalAdvance(value_) <= figure_->width();
    // The test measures value_, not the text now shown, so a tile that has gone compact returns to
    // the full value once it is wide enough.
    figure_->setText(fits ? value_ : compact_);
  }

 private:
  QString value_;
  QString compact_;
  QLabel* figure_;
};

// The box is made without a parent; whoever receives it has to put it into a widget that takes
// ownership, as the stack does.
QWidget* centered(QWidget* content) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(content, 0, Qt::AlignHCenter);
  column->addStretch();
  return box;
}

}  // namespace app_history_sheet

// Pairs each tile's texts with an optional compact value. Only the time in front has one: the same
// seconds formatted with 1 in place of 2. A missing summary shows a dash and no caption, so it
// cannot be mistaken for a measured zero.
std::vector<std::pair<AppHistorySheet::TileTexts, std::optional<std::string>>> AppHistorySheet::tiles(
    const AppHistoryModel::Loaded& loaded) {
  const std::string dash = "\u2013";
  std::vector<std::pair<TileTexts, std::optional<std::string>>> out;
  out.push_back({{uiText("In front"), core::Formatters::hoursAndMinutes(loaded.frontSeconds, 2),
                  loaded.launch ? uiText("Opens in %@", core::Formatters::seconds(*loaded.launch)) : std::string()},
                 core::Formatters::hoursAndMinutes(loaded.frontSeconds, 1)});
  out.push_back(
      {{uiText("Processor"), loaded.cpuSummary ? core::Formatters::percent(loaded.cpuSummary->average, 1) : dash,
        loaded.cpuSummary ? uiText("peak %@", core::Formatters::percent(loaded.cpuSummary->peak, 0)) : std::string()},
       std::nullopt});
  out.push_back(
      {{uiText("Memory"), loaded.memorySummary ? core::Formatters::memory(loaded.memorySummary->average) : dash,
        loaded.memorySummary ? uiText("peak %@", core::Formatters::memory(loaded.memorySummary->peak)) : std::string()},
       std::nullopt});
  out.push_back({{uiText("Crashes"), core::Formatters::number(static_cast<double>(loaded.crashes), 0),
                  uiText("Alerts: %lld", loaded.alerts)},
                 std::nullopt});
  return out;
}

AppHistorySheet::AppHistorySheet(AppHistoryModel& model, Loading loading, QWidget* parent)
    : QDialog(parent), model_(model), loading_(std::move(loading)) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("History")));
  setMinimumSize(640, 460);
  setMaximumSize(780, 700);
  resize(780, 700);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  headerApp_ = new QWidget;
  auto* appLine = new QHBoxLayout(headerApp_);
  appLine->setContentsMargins(0, 0, 0, 0);
  appLine->setSpacing(12);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  name_ = cardLabel("", Tokens::Typography::figure(28), false);
  subtitle_ = cardLabel(uiText("History on this computer"), Tokens::Typography::body(), true);
  names->addWidget(name_);
  names->addWidget(subtitle_);
  appLine->addLayout(names);
  header->addWidget(headerApp_);
  header->addStretch();
  spans_ = new QButtonGroup(this);
  spans_->setExclusive(true);
  auto* picker = new QHBoxLayout;
  picker->setSpacing(0);
  for (auto span : AppHistoryModel::allSpans) {
    auto* button = new QPushButton(QString::fromStdString(AppHistoryModel::label(span)));
    button->setCheckable(true);
    button->setAccessibleName(QString::fromStdString(uiText("Period")));
    // The span's integer value serves as the button id: the click handler turns it back into a
    // span, and showApp uses it to find the button to check.
    spans_->addButton(button, static_cast<int>(span));
    picker->addWidget(button);
  }
  header->addLayout(picker);
  column->addLayout(header);
  // idClicked comes from clicks, not from setChecked, so showApp can check a button without
  // setting the span again.
  connect(spans_, &QButtonGroup::idClicked, this, [this](int id) {
    if (auto span = AppHistoryModel::span(id)) model_.setSpan(*span);
  });

  // Pages are added in the order of the Content values. content() and showLoaded cast between page
  // index and Content, so a page put in between would shift the meaning of those after it.
  stack_ = new QStackedWidget;
  auto* progress = new QProgressBar;
  // A range from 0 to 0 makes the bar a busy indicator, since the load reports no measured
  // progress here.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  progress->setFixedWidth(160);
  stack_->addWidget(app_history_sheet::centered(progress));
  auto* empty = new QWidget;
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch();
  auto* emptyTitle =
      new CenteredIconLabel("clock.arrow.circlepath", QString::fromStdString(uiText("No history for this app yet")));
  emptyTitle->setScheme(scheme);
  emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
  auto* emptyLine =
      cardLabel(uiText("Ombrelith records each app while it runs. Check back once it has been open a while."),
                Tokens::Typography::body(), true);
  emptyLine->setWordWrap(true);
  emptyLine->setAlignment(Qt::AlignHCenter);
  emptyColumn->addWidget(emptyLine);
  emptyColumn->addStretch();
  stack_->addWidget(empty);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  stack_->addWidget(scroll_);
  column->addWidget(stack_, 1);

  auto* footer = new QHBoxLayout;
  footer->addStretch();
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")));
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(done);
  column->addLayout(footer);

  connect(&model_, &AppHistoryModel::appChanged, this, [this] {
    showApp();
    loadIfNeeded(false);
  });
  connect(&model_, &AppHistoryModel::spanChanged, this, [this] {
    showApp();
    loadIfNeeded(false);
  });
  connect(&model_, &AppHistoryModel::loadedChanged, this, &AppHistorySheet::showLoaded);
  // The model may already hold an app and a result from before this sheet existed, and no signal
  // will come for those, so both parts are filled in once by hand.
  showApp();
  showLoaded();
}

AppHistorySheet::Content AppHistorySheet::content() const { return static_cast<Content>(stack_->currentIndex()); }

// isHidden tells whether the header was hidden on purpose. isVisible would also be false while the
// dialog itself is not yet on screen.
QString AppHistorySheet::headerName() const { return headerApp_->isHidden() ? QString() : name_->text(); }

// Forced, so that opening the sheet loads fresh figures even if app and span are the same as in
// the last request.
void AppHistorySheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  loadIfNeeded(true);
}

// accept() and reject() both end here, so the Done button and the Escape key take the same path.
// The key is dropped so that the next request counts as new.
void AppHistorySheet::done(int result) {
  lastKey_.reset();
  model_.setPresented(false);
  QDialog::done(result);
}

// Starts a load unless the same app and span were asked for last. For example, a second
// spanChanged for the same span stops at the comparison, while another span gives a different key
// and goes on.
void AppHistorySheet::loadIfNeeded(bool force) {
  std::pair<std::optional<std::string>, AppHistoryModel::Span> key{
      model_.app() ? std::optional(model_.app()->id) : std::nullopt, model_.span()};
  if (!force && lastKey_ == key) return;
  // The key is stored before the checks below, so a request without an app is remembered too;
  // choosing an app later changes the key and lets the load through.
  lastKey_ = key;
  if (!model_.app() || !loading_.sources || !loading_.runner) return;
  ++loadsAsked_;
  // The clock can be supplied with the loading functions; the system clock is used when it is not.
  model_.load(loading_.sources(), loading_.runner, loading_.now ? loading_.now() : core::WallClock::system().now());
}

void AppHistorySheet::showApp() {
  // The picker follows the model even when there is no app, which is why this comes before the
  // early return.
  if (auto* button = spans_->button(static_cast<int>(model_.span()))) button->setChecked(true);
  const auto& app = model_.app();
  headerApp_->setVisible(app.has_value());
  if (!app) return;
  name_->setText(QString::fromStdString(isolatedName(app->name)));
  // The icon is made for one app, so it is replaced as a whole. Deleting the old widget also takes
  // it out of the header layout, and the new one goes back in at position 0, before the names.
  delete icon_;
  icon_ = new AppIconView(*app, 36);
  static_cast<QHBoxLayout*>(headerApp_->layout())->insertWidget(0, icon_);
}

void AppHistorySheet::showLoaded() {
  const auto& loaded = model_.loaded();
  if (!loaded) {
    // The previous period's figures stay until the new ones are stored: a
    // change of span does not clear them.
    stack_->setCurrentIndex(static_cast<int>(Content::progress));
    return;
  }
  // One of the two series is enough to show the history page; a chart whose own series is empty
  // then draws just its title and grid.
  if (loaded->cpu.empty() && loaded->memory.empty()) {
    stack_->setCurrentIndex(static_cast<int>(Content::empty));
    return;
  }
  const auto scheme = desktopColorScheme();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* tileRow = new QHBoxLayout;
  tileRow->setSpacing(12);
  // Equal stretch gives the tiles the same width whatever their texts.
  for (const auto& [texts, compact] : tiles(*loaded))
    tileRow->addWidget(new app_history_sheet::Tile(texts, compact), 1);
  column->addLayout(tileRow);
  if (!loaded->usual.empty()) column->addWidget(new UsualDayRow(loaded->usual));
  auto* charts = new QGridLayout;
  charts->setSpacing(12);
  charts->addWidget(
      new AppHistoryChart(uiText("Processor"), loaded->cpu, Tokens::Colors::metric(MetricTab::cpu, scheme),
                          [](double v) { return core::Formatters::percent(v, 0); }),
      0, 0);
  // The label function holds ticks at 0 or above, so a tick below zero is written as zero memory.
  charts->addWidget(
      new AppHistoryChart(uiText("Memory"), loaded->memory, Tokens::Colors::metric(MetricTab::memory, scheme),
                          [](double v) { return core::Formatters::memory(std::max(v, 0.0)); }),
      0, 1);
  charts->addWidget(
      new AppHistoryChart(uiText("Energy score"), loaded->energy, Tokens::Colors::metric(MetricTab::battery, scheme),
                          [](double v) { return core::Formatters::number(v, 0); }),
      1, 0);
  charts->addWidget(
      new AppHistoryChart(uiText("Network"), loaded->network, Tokens::Colors::metric(MetricTab::network, scheme),
                          [](double v) { return core::Formatters::rate(v); }),
      1, 1);
  column->addLayout(charts);
  column->addWidget(new WeekRhythmView(loaded->rhythm));
  column->addStretch();
  // takeWidget hands the old page over to the caller, so it has to be deleted here. On the first
  // call there is none, and deleting null does nothing.
  delete scroll_->takeWidget();
  scroll_->setWidget(content);
  stack_->setCurrentIndex(static_cast<int>(Content::history));
}

}  // namespace ombrelith::ui
