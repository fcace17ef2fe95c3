/*
 * Builds the pages of the tray window: an overview whose rows and cards can be reordered or
 * hidden, and a page for one metric with its headline, a few figures and its top apps. Both
 * discard their widgets and build new ones from the current snapshot. Edits on the overview only
 * write preferences; the preference observer then queues a rebuild that reads them back. That
 * rebuild is put off while a row is being dragged. The metric page also tells the live model
 * whether per-app GPU values are wanted, depending on its tab and on being visible.
 */
#include "UI/Shell/MenuBarTabsViews.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/ReorderableStack.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/SparklineView.h"
#include "UI/Shared/Live/FigureCards.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/MenuBar/MenuBarIcon.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

namespace {

// A card: the plate, the card padding and a column of its contents.
class TrayCard : public QWidget {
 public:
  // The scheme is fixed at construction, so other colours need a new card. Contents are added
  // through column, which is installed as the card's own layout and therefore makes the card the
  // parent of each widget added.
  TrayCard(ColorScheme scheme, double spacing, QWidget* parent = nullptr) : QWidget(parent), scheme_(scheme) {
    column = new QVBoxLayout(this);
    const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(static_cast<int>(spacing));
  }
  QVBoxLayout* column;
  std::function<void(QPoint)> onContextMenu;

 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, scheme_); }
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (onContextMenu) onContextMenu(event->globalPos());
  }

 private:
  ColorScheme scheme_;
};

QLabel* trayLabel(const std::string& text, const QColor& color, const QFont& font, QWidget* parent = nullptr) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setTextFormat(Qt::PlainText);  // app names are outside text
  label->setFont(font);
  // QLabel paints its text in the WindowText role, so changing that one role is enough and the
  // rest of the palette stays as it was.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QFont trayDigitsFont() {
  QFont font = Tokens::Typography::body();
  // The body family is kept; the hint only guides Qt when it has to pick a substitute.
  font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
  return font;
}

// The shorter forms of a figure, fullest first: the " · " between two
// figures becomes a space, then the space before an arrow goes, and last the
// rates beside their arrows drop "/s" (the arrow already says it is a speed;
// the row's tooltip keeps the whole figure).
std::vector<QString> trayValueForms(const std::string& value) {
  // For "1.2 MB/s ↓ · 300 KB/s ↑" the list becomes that text, then "1.2 MB/s ↓ 300 KB/s ↑", "1.2
  // MB/s↓ 300 KB/s↑" and "1.2 MB↓ 300 KB↑". A step that changes nothing adds no entry, so "45%"
  // yields a single form. The list is never empty, which lets callers use its front and back
  // without a check.
  std::vector<QString> forms{QString::fromStdString(value)};
  QString shorter = forms.back();
  shorter.replace(QString::fromUtf8(" \u00b7 "), QStringLiteral(" "));
  if (shorter != forms.back()) forms.push_back(shorter);
  QString tight = shorter;
  tight.replace(QString::fromUtf8(" \u2193"), QString::fromUtf8("\u2193"));
  tight.replace(QString::fromUtf8(" \u2191"), QString::fromUtf8("\u2191"));
  if (tight != forms.back()) forms.push_back(tight);
  QString bare = tight;
  bare.replace(QString::fromUtf8("/s\u2193"), QString::fromUtf8("\u2193"));
  bare.replace(QString::fromUtf8("/s\u2191"), QString::fromUtf8("\u2191"));
  if (bare != forms.back()) forms.push_back(bare);
  return forms;
}

// A row of the overview: symbol, label in the secondary colour, and the
// value in steady digits at the far end; 18 points high. The figure is what
// the row is for, but a title cut to "Ne…" says nothing either: where both do
// not fit, the figure takes a tighter form first, and only the tightest form
// leaves the title to be cut.
class TrayOverviewRow : public QWidget {
 public:
  TrayOverviewRow(OverviewRow row, const std::string& value, ColorScheme scheme) : forms_(trayValueForms(value)) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(static_cast<int>(Tokens::Spacing::s));
    symbol_ = new RowSymbol(std::string(OverviewRows::symbol(row)), std::nullopt);
    symbol_->setScheme(scheme);
    line->addWidget(symbol_);
    title_ = new CardElidedLabel(overviewRowTitle(row), Tokens::Typography::body(), false, Qt::ElideRight);
    QPalette titleColours = title_->palette();
    titleColours.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
    title_->setPalette(titleColours);
    // The title takes all the stretch, so spare width goes between it and the figure and keeps the
    // figures aligned at the far end.
    line->addWidget(title_, 1);
    value_ = trayLabel(value, Tokens::Colors::label(scheme), trayDigitsFont());
    line->addWidget(value_);
    setFixedHeight(18);
  }

 protected:
  // Picks the fullest form that leaves the title uncut. With a row 260 wide, a symbol of 16 and
  // spacing of 8, the room is 260 - 16 - 2 * 8 = 228; a title of 60 then accepts the first form at
  // most 168 wide. If none fits, the tightest stays chosen and the title is elided. The
  // measurement uses the fonts of the actual labels, so it follows any change to them.
  void resizeEvent(QResizeEvent* event) override {
    const int spacing = layout()->spacing();
    const int room = width() - symbol_->sizeHint().width() - 2 * spacing;
    const int titleWidth = title_->fontMetrics().horizontalAdvance(title_->text());
    const QFontMetrics digits(value_->font());
    QString chosen = forms_.back();
    for (const QString& form : forms_)
      if (titleWidth + digits.horizontalAdvance(form) <= room) {
        chosen = form;
        break;
      }
    // A new text changes the label's size hint and asks for another layout pass, so it is set only
    // when the form differs. The tooltip carries the full figure only while a shorter one is
    // displayed.
    if (value_->text() != chosen) {
      value_->setText(chosen);
      value_->setToolTip(chosen == forms_.front() ? QString() : plainToolTip(forms_.front()));
    }
    QWidget::resizeEvent(event);
  }

 private:
  std::vector<QString> forms_;
  RowSymbol* symbol_;
  CardElidedLabel* title_;
  QLabel* value_;
};

QWidget* trayOverviewRow(OverviewRow row, const std::string& value, ColorScheme scheme) {
  return new TrayOverviewRow(row, value, scheme);
}

// The top apps of a tab: the header, then one clickable row per app.
TrayCard* trayTopAppsCard(const std::string& title, const std::vector<core::AppAggregate>& apps, core::Metric metric,
                          std::optional<double> total, MetricTab tab, AppNavigation& navigation, ColorScheme scheme) {
  auto* card = new TrayCard(scheme, Tokens::Spacing::s);
  auto* header = new CardHeader(QString::fromStdString(title), std::string(Tokens::Symbols::appList), std::nullopt,
                                Tokens::Colors::metric(tab, scheme));
  header->setScheme(scheme, AccessibilitySettings::shared().contrast());
  card->column->addWidget(header);
  // A metric tab and its compact tab are matched by name. The parsed result is dereferenced
  // directly, so each metric tab passed in must have a compact tab of the same name.
  const SidebarItem page = CompactTabs::sidebarItem(*core::fromString<CompactTab>(MetricTabs::name(tab)));
  for (const auto& app : apps) {
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(static_cast<int>(Tokens::Spacing::s));
    line->addWidget(new AppIconView(app.app, Tokens::IconSize::medium));
    auto* name = trayLabel(app.app.name, Tokens::Colors::label(scheme), Tokens::Typography::body());
    // The name's own width is ignored in the layout, so a long app name cannot widen the card or
    // push the value out; it gets whatever the icon and value leave.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(name, 1);
    line->addWidget(trayLabel(MenuBarTabs::appValueText(app.value(metric), metric, total),
                              Tokens::Colors::secondaryLabel(scheme), trayDigitsFont()));
    // The id is copied into the handler, because the list of apps belongs to the caller and may be
    // gone by the time of a click. The navigation object is held by reference and has to outlive
    // the row.
    auto* row = new ClickableRow(content, true, [&navigation, page, id = app.id()] { navigation.open(page, id); });
    row->setScheme(scheme);
    row->setToolTip(plainToolTip(uiText("Show %@ in Ombrelith", app.app.name)));
    card->column->addWidget(row);
  }
  return card;
}

}  // namespace

// ---- Overview --------------------------------------------------------------

CompactOverviewView::CompactOverviewView(AppServices& services, core::Preferences& preferences, Actions actions,
                                         ColorScheme scheme, QWidget* parent)
    : QWidget(parent), services_(services), preferences_(preferences), actions_(std::move(actions)), scheme_(scheme) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::m));
  connect(&services_.metrics(), &LiveMetrics::snapshotChanged, this, &CompactOverviewView::rebuild);
  // Whether there is a battery affects which rows are listed, so a hardware change needs a rebuild
  // even without a new snapshot.
  connect(&services_.metrics(), &LiveMetrics::hardwareChanged, this, &CompactOverviewView::rebuild);
  // Only keys that affect this page lead to a rebuild: the layout, the hidden rows and the figure
  // choices, whose keys end in "Figure". The call is queued so that it runs on the view's thread
  // and not inside the code that wrote the preference.
  subscription_ = preferences_.observe("", [this](const std::string& key) {
    if (key == PreferenceKey::compactLayout || key == PreferenceKey::overviewHiddenRows || key.ends_with("Figure"))
      QMetaObject::invokeMethod(this, &CompactOverviewView::rebuild, Qt::QueuedConnection);
  });
  rebuild();
}

CompactOverviewView::~CompactOverviewView() = default;

ReorderableStackBase* CompactOverviewView::figuresStack() const { return figuresStack_; }

// Makes one row for the reorderable stack, which calls this through the function given to it in
// rebuild. The value comes from shown_, so that must be filled before the stack is created; a row
// not listed there gets an empty value.
QWidget* CompactOverviewView::overviewRowView(OverviewRow row) {
  std::string value;
  for (const auto& [shownRow, shownValue] : shown_)
    if (shownRow == row) value = shownValue;
  QWidget* content = trayOverviewRow(row, value, scheme_);
  QWidget* shownRow = content;
  // Only rows that belong to a metric tab become clickable. The rest stay plain but still get the
  // context menu.
  if (const auto tab = OverviewRows::tab(row)) {
    auto* button = new ClickableRow(content, false, [this, tab = *tab] {
      if (actions_.select) actions_.select(tab);
    });
    button->setToolTip(QString::fromStdString(uiText("Show %@", overviewRowTitle(row))));
    shownRow = button;
  }
  // With this policy the row handles the right click itself, so the menu of the surrounding card
  // does not open as well.
  shownRow->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(shownRow, &QWidget::customContextMenuRequested, this, [this, row, shownRow](QPoint at) {
    // Not waited for: every snapshot rebuilds the rows, and a wait would
    // return into the event of a row deleted meanwhile.
    auto* menu = new QMenu(this);
    // The menu is a child of the view and not of the row, so a rebuild while it is open leaves it
    // alone. Deleting it on close keeps menus from piling up on the view with each right click.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromStdString(uiText("Move to Top")), [this, row] { moveRowToTop(row); });
    menu->addAction(QString::fromStdString(uiText("Hide")), [this, row] { hideRow(row); });
    menu->addSeparator();
    menu->addAction(QString::fromStdString(uiText("Edit Tray Window\u2026")), [this] {
      if (actions_.edit) actions_.edit();
    });
    menu->popup(shownRow->mapToGlobal(at));
  });
  return shownRow;
}

// Replaces the whole content of the page. It runs for each new snapshot, so anything that must
// survive a rebuild has to live in members or preferences, not in the widgets made here.
void CompactOverviewView::rebuild() {
  // Rebuilding would pull the lifted row from under the pointer: wait for
  // the drag to end.
  if (figuresStack_ && figuresStack_->draggedRow()) {
    rebuildPending_ = true;
    return;
  }
  // The stack is among the items discarded next, so the pointer is cleared first and cannot be
  // left dangling, including on the early return below.
  figuresStack_ = nullptr;
  // The cast relies on the constructor having installed a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(layout());
  discardLayoutItems(*column);
  shown_.clear();
  const auto& snapshot = services_.metrics().snapshot();
  // Before the first snapshot there are no values to list, so a single placeholder card stands in
  // for all sections.
  if (!snapshot) {
    auto* card = new TrayCard(scheme_, Tokens::Spacing::s);
    auto* waiting =
        trayLabel(uiText("Sampling\u2026"), Tokens::Colors::secondaryLabel(scheme_), Tokens::Typography::body());
    waiting->setAlignment(Qt::AlignCenter);
    card->column->addWidget(waiting);
    column->addWidget(card);
    return;
  }
  const auto layoutNow = CompactLayout::fromText(PreferenceRead::text(preferences_, PreferenceKey::compactLayout, ""));
  const auto hidden = hiddenOverviewRows(PreferenceRead::text(preferences_, PreferenceKey::overviewHiddenRows, ""));
  const auto choices = MenuBarConfiguration::storedChoices(preferences_);
  // Stored in a member because the rows are built through a callback that looks their values up
  // again by row.
  shown_ = MenuBarTabs::rowValues(*snapshot, layoutNow, hidden, choices, services_.metrics().hardware().hasBattery);

  for (const auto section : layoutNow.visibleSections()) {
    QWidget* block = nullptr;
    switch (section) {
      case CompactSection::figures: {
        // With no rows left to show, block stays null and the section is skipped, so no empty card
        // appears.
        if (shown_.empty()) break;
        auto* card = new TrayCard(scheme_, Tokens::Spacing::s);
        std::vector<OverviewRow> displayed;
        for (const auto& shownValue : shown_) displayed.push_back(shownValue.first);
        // The displayed order is copied into the move handler. The index reported by a drop counts
        // only the rows on screen, while the stored layout may also hold hidden ones, so the
        // layout needs this list to find the right place.
        auto* stack = new ReorderableStack<OverviewRow>(
            displayed, Tokens::Spacing::s, std::nullopt,
            [this, displayed](OverviewRow row, std::size_t index) { moveRow(row, index, displayed); },
            [this](OverviewRow row) { return overviewRowView(row); });
        stack->setScheme(scheme_);
        connect(stack, &ReorderableStackBase::dragFinished, this, [this] {
          // Snapshots that came while a row was lifted redraw now.
          if (!rebuildPending_) return;
          rebuildPending_ = false;
          // Queued, because a direct rebuild would discard the stack while it is still emitting
          // this signal.
          QMetaObject::invokeMethod(this, &CompactOverviewView::rebuild, Qt::QueuedConnection);
        });
        figuresStack_ = stack;
        card->column->addWidget(stack);
        block = card;
        break;
      }
      case CompactSection::busiest:
        block = trayTopAppsCard(uiText("Busiest right now"), snapshot->topApps(core::Metric::cpu, 3), core::Metric::cpu,
                                std::nullopt, MetricTab::cpu, services_.navigation(), scheme_);
        break;
      case CompactSection::today:
        // The card is requested anew on each rebuild in which this section is visible, and is then
        // placed in the column like the others. Without a provider, or if it returns null, the
        // section is left out.
        if (actions_.todayCard) block = actions_.todayCard();
        break;
    }
    if (!block) continue;
    block->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(block, &QWidget::customContextMenuRequested, this, [this, section, block, layoutNow](QPoint at) {
      auto* menu = new QMenu(this);  // not waited for, as the rows' menus
      menu->setAttribute(Qt::WA_DeleteOnClose);
      // The order is the one from the last rebuild and only decides which entries are enabled:
      // with figures, busiest, today, "Move Up" is greyed out on figures and "Move Down" on today.
      // The actions themselves work on the layout stored at the moment of the click.
      const auto& order = layoutNow.sections;
      menu->addAction(QString::fromStdString(uiText("Move Up")), [this, section] { moveSection(section, -1); })
          ->setEnabled(!order.empty() && order.front() != section);
      menu->addAction(QString::fromStdString(uiText("Move Down")), [this, section] { moveSection(section, 1); })
          ->setEnabled(!order.empty() && order.back() != section);
      menu->addAction(QString::fromStdString(uiText("Hide")), [this, section] { hideSection(section); });
      menu->addSeparator();
      menu->addAction(QString::fromStdString(uiText("Edit Tray Window\u2026")), [this] {
        if (actions_.edit) actions_.edit();
      });
      menu->popup(block->mapToGlobal(at));
    });
    column->addWidget(block);
  }
}

namespace {
// Read afresh for every edit, so that a change made since the last rebuild is kept and not
// overwritten by an older copy.
CompactLayout trayStoredLayout(const core::Preferences& preferences) {
  return CompactLayout::fromText(PreferenceRead::text(preferences, PreferenceKey::compactLayout, ""));
}
}  // namespace

// Reads the stored set, adds the row and writes the set back. No widget is touched here: the row
// disappears when the preference observer runs the queued rebuild. The other edits below reach the
// screen the same way.
void CompactOverviewView::hideRow(OverviewRow row) {
  auto hidden = hiddenOverviewRows(PreferenceRead::text(preferences_, PreferenceKey::overviewHiddenRows, ""));
  hidden.insert(row);
  (void)preferences_.setText(PreferenceKey::overviewHiddenRows, hiddenOverviewRowsText(hidden));
}

void CompactOverviewView::moveRowToTop(OverviewRow row) {
  (void)preferences_.setText(PreferenceKey::compactLayout, trayStoredLayout(preferences_).movingToTop(row).text());
}

// Index is a position within displayed, the rows as they were on screen when the drag began, and
// not within the full stored order.
void CompactOverviewView::moveRow(OverviewRow row, std::size_t index, const std::vector<OverviewRow>& displayed) {
  (void)preferences_.setText(PreferenceKey::compactLayout,
                             trayStoredLayout(preferences_).moving(row, index, displayed).text());
}

// An offset of -1 moves the section one place up and 1 moves it one place down.
void CompactOverviewView::moveSection(CompactSection section, int offset) {
  (void)preferences_.setText(PreferenceKey::compactLayout,
                             trayStoredLayout(preferences_).moving(section, offset).text());
}

// Only the hidden set changes. The section keeps its place in the order, so it can return to the
// same spot when shown again.
void CompactOverviewView::hideSection(CompactSection section) {
  auto layoutNow = trayStoredLayout(preferences_);
  layoutNow.hiddenSections.insert(section);
  (void)preferences_.setText(PreferenceKey::compactLayout, layoutNow.text());
}

// ---- Metric tab ------------------------------------------------------------

CompactMetricView::CompactMetricView(MetricTab tab, AppServices& services, core::Preferences& preferences,
                                     ColorScheme scheme, QWidget* parent)
    : QWidget(parent), tab_(tab), services_(services), preferences_(preferences), scheme_(scheme) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::m));
  // Preferences are not observed here; the figure choices are read again in each rebuild, so a
  // changed choice appears with the next snapshot.
  connect(&services_.metrics(), &LiveMetrics::snapshotChanged, this, &CompactMetricView::rebuild);
  rebuild();
}

CompactMetricView::~CompactMetricView() {
  // Dropped while on screen: no hide event reaches this class any more.
  if (isVisible()) services_.metrics().setShowsPerAppGPU(false);
}

// Per-app GPU values are wanted only while the GPU tab is on screen. A different tab being shown
// turns them off explicitly, so the state does not depend on which page was visible before.
void CompactMetricView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  services_.metrics().setShowsPerAppGPU(tab_ == MetricTab::gpu);
}

void CompactMetricView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  services_.metrics().setShowsPerAppGPU(false);
}

// The headline card is built even without a snapshot, while the figures and the app list need one.
// Widgets are new each time, so no state carries over from the previous rebuild.
void CompactMetricView::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  discardLayoutItems(*column);
  const auto& metrics = services_.metrics();
  const auto content =
      FigureCards::headline(tab_, metrics, MenuBarConfiguration::storedChoices(preferences_), /*compact=*/true);

  auto* headline = new TrayCard(scheme_, Tokens::Spacing::s);
  std::optional<MetricStatus> status;
  // The status arrives as another type and is converted by value, so both must number their cases
  // alike.
  if (content.status) status = static_cast<MetricStatus>(*content.status);
  auto* header = new CardHeader(QString::fromStdString(content.title), content.symbol, status,
                                Tokens::Colors::metric(tab_, scheme_));
  header->setScheme(scheme_, AccessibilitySettings::shared().contrast());
  headline->column->addWidget(header);
  auto* figure = new FigureText;
  // Each rebuild creates a new figure with no earlier value to move from, so animation is switched
  // off before the figure is set.
  figure->setAnimates(false);
  figure->setColor(Tokens::Colors::label(scheme_));
  figure->setFigureFont(Tokens::Typography::figure(content.figureSize));
  figure->setFigure(content.figure, content.figureValue);
  // The size hint depends on both font and text, so this has to follow the calls above. It stops
  // the layout from squeezing the large figure when space is short.
  figure->setMinimumHeight(figure->sizeHint().height());
  headline->column->addWidget(figure);
  headline->column->addWidget(
      trayLabel(content.caption, Tokens::Colors::secondaryLabel(scheme_), Tokens::Typography::subheadline()));
  auto* spark = new SparklineView;
  spark->setValues(content.sparkline, content.domain);
  spark->setTint(Tokens::Colors::metric(tab_, scheme_));
  spark->setUnit(content.unit);
  spark->setFixedHeight(static_cast<int>(content.sparklineHeight));
  headline->column->addWidget(spark);
  column->addWidget(headline);

  const auto& snapshot = metrics.snapshot();
  if (!snapshot) return;

  auto figures = MetricFigures::figures(tab_, *snapshot);
  // At most four figures are kept, the first ones in the order given, which fills a grid of two by
  // two.
  if (figures.size() > 4) figures.resize(4);
  if (!figures.empty()) {
    auto* card = new TrayCard(scheme_, Tokens::Spacing::s);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(static_cast<int>(Tokens::Spacing::m));
    grid->setVerticalSpacing(static_cast<int>(Tokens::Spacing::s));
    for (std::size_t i = 0; i < figures.size(); ++i) {
      auto* cell = new QVBoxLayout;
      cell->setSpacing(2);
      cell->addWidget(
          trayLabel(figures[i].label, Tokens::Colors::secondaryLabel(scheme_), Tokens::Typography::caption2()));
      auto* value = trayLabel(figures[i].value, Tokens::Colors::label(scheme_), Tokens::Typography::headline());
      value->setToolTip(plainToolTip(figures[i].hoverText()));
      cell->addWidget(value);
      // Filled row by row in two columns: index 0 goes to row 0, column 0, index 1 to row 0,
      // column 1, and index 3 to row 1, column 1. With three figures the last cell stays empty.
      grid->addLayout(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    card->column->addLayout(grid);
    column->addWidget(card);
  }

  // The same metric ranks the apps, supplies their values and selects the total for shares, so the
  // three always agree. On the battery tab the card is titled as an energy score.
  const core::Metric metric = MenuBarTabs::appMetric(tab_);
  column->addWidget(trayTopAppsCard(uiText(tab_ == MetricTab::battery ? "Energy score by app" : "Top apps"),
                                    snapshot->topApps(metric, 5), metric, MenuBarTabs::shareTotal(*snapshot, metric),
                                    tab_, services_.navigation(), scheme_));
}

}  // namespace ombrelith::ui
