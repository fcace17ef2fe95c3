/*
 * Runs the quick search panel: a text field, a scrolling list of result rows and, when an AskModel
 * is given, an answer that takes the list's place. Typing goes through queryEdited to rematch,
 * which fills results_ from the folded index, and rebuildRows then makes new widgets for them; a
 * new snapshot takes the same path through refresh. The selection is held as a result ID rather
 * than a position, so it follows its row when a snapshot reorders the list. Keys reach the panel
 * through an event filter on the field, which keeps the focus. Results_ and the row widgets have
 * to change together, because rows call back by index.
 */
#include "UI/Shell/QuickSearchView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AskAnswerView.h"
#include "UI/Shell/AskModel.h"

namespace ombrelith::ui {

namespace {

// Shared by app icons and painted symbols, so titles start at the same x in each row.
constexpr int rowIconSide = static_cast<int>(Tokens::IconSize::medium);

// One result row: icon, title, the secondary texts pushed to the right.
class QuickSearchRow : public QWidget {
 public:
  // The callback is called without a test on a left click, so it must not be empty.
  QuickSearchRow(bool selected, std::function<void()> clicked) : selected_(selected), clicked_(std::move(clicked)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // An unselected row paints nothing and lets the panel's background show through.
    if (!selected_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), Tokens::Radius::row, Tokens::Radius::row);
    painter.fillPath(path,
                     Tokens::Surfaces::selection(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
  }
  void mousePressEvent(QMouseEvent* event) override {
    // The callback can lead to the rows being rebuilt and this one scheduled for deletion, so
    // nothing after the call may rely on the row staying in the list.
    if (event->button() == Qt::LeftButton) clicked_();
  }

 private:
  bool selected_;
  std::function<void()> clicked_;
};

// Plain text is forced because process and project names come from outside: a process named
// "<b>x</b>" has to appear with its brackets, not in bold.
QLabel* quickSearchText(const std::string& text, bool secondary, bool small) {
  auto* label = new QLabel(QString::fromStdString(text));
  label->setTextFormat(Qt::PlainText);
  if (small) {
    QFont font = Tokens::Typography::subheadline();
    label->setFont(font);
  } else {
    label->setFont(Tokens::Typography::body());
  }
  if (secondary) {
    // Only WindowText is changed, on a copy of the label's palette, so its other colours stay as
    // they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(desktopColorScheme()));
    label->setPalette(palette);
  }
  return label;
}

// The texts after the title: the secondary ones beside it, the figures at
// the right edge.
std::pair<std::string, std::string> quickSearchDetails(const core::QuickSearchResult& result) {
  using R = core::QuickSearchResult;
  auto figures = [](double cpu, double memory) {
    return core::Formatters::percent(cpu, 1) + "   " + core::Formatters::memory(memory);
  };
  // The first text of the pair goes beside the title, the second to the right edge; an empty one
  // gets no label in rebuildRows.
  if (std::holds_alternative<R::Page>(result.value)) return {{}, uiText("Page")};
  if (const auto* app = std::get_if<R::App>(&result.value))
    return {{}, figures(app->app.cpuPercent, static_cast<double>(app->app.memoryBytes))};
  // A process with pid 412 gives "PID 412" beside its name, which tells apart several processes of
  // the same name.
  if (const auto* process = std::get_if<R::Process>(&result.value))
    return {"PID " + std::to_string(process->process.pid),
            figures(process->process.cpuPercent, static_cast<double>(process->process.footprintBytes))};
  // A port's title is only its number, so the server is named here: project "shop" and server
  // "web" give "shop · web".
  if (const auto* port = std::get_if<R::Port>(&result.value)) return {port->project + " · " + port->server.name, {}};
  // Questions, days and the remaining actions are told by their title alone.
  return {};
}

}  // namespace

std::string QuickSearchView::title(const core::QuickSearchResult& result) {
  using R = core::QuickSearchResult;
  // The decay matters: value is a const reference, and without stripping that no is_same test
  // below would match, leaving each title empty. A new alternative in the variant needs its own
  // branch here, or it compiles and shows an empty title.
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, R::Ask>) return uiText("Ask Ombrelith: “%@”", value.question);
        if constexpr (std::is_same_v<T, R::Page>) return value.page.title;
        if constexpr (std::is_same_v<T, R::App>) return value.app.app.name;
        if constexpr (std::is_same_v<T, R::Process>) return value.process.name;
        if constexpr (std::is_same_v<T, R::Port>) return ":" + std::to_string(value.port);
        // Only 0 means today; any other daysBack reads as yesterday, so a result for an older day
        // would need a text of its own.
        if constexpr (std::is_same_v<T, R::Day>)
          return value.daysBack == 0 ? uiText("Your Day: Today") : uiText("Your Day: Yesterday");
        if constexpr (std::is_same_v<T, R::Diagnose>) return uiText("Why is my computer slow?");
        if constexpr (std::is_same_v<T, R::Record>) return uiText("Record Activity…");
        if constexpr (std::is_same_v<T, R::NextMac>) return uiText("Your Next Computer…");
        if constexpr (std::is_same_v<T, R::CleanKeyboard>) return uiText("Clean Keyboard");
        if constexpr (std::is_same_v<T, R::Compare>) return uiText("Compare Days…");
        return {};
      },
      result.value);
}

std::string_view QuickSearchView::symbol(const core::QuickSearchResult& result) {
  using R = core::QuickSearchResult;
  return std::visit(
      [](const auto& value) -> std::string_view {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, R::Ask>) return "sparkles";
        if constexpr (std::is_same_v<T, R::Page>) {
          // The page's id is turned back into a SidebarItem, so the row shows the same symbol that
          // item has elsewhere. An id that names no item falls through to the general sidebar
          // symbol.
          if (const auto item = core::fromString<SidebarItem>(value.page.id)) return ui::symbol(*item);
          return "sidebar.left";
        }
        if constexpr (std::is_same_v<T, R::App>) return "computer";
        if constexpr (std::is_same_v<T, R::Process>) return "gearshape";
        if constexpr (std::is_same_v<T, R::Port>) return "network";
        if constexpr (std::is_same_v<T, R::Day>) return "clock.arrow.circlepath";
        if constexpr (std::is_same_v<T, R::Diagnose>) return "gauge.with.needle";
        if constexpr (std::is_same_v<T, R::Record>) return "record.circle";
        if constexpr (std::is_same_v<T, R::NextMac>) return "laptopcomputer";
        if constexpr (std::is_same_v<T, R::CleanKeyboard>) return "keyboard";
        if constexpr (std::is_same_v<T, R::Compare>) return "rectangle.split.2x1";
        // Reached by a result type without a branch above, so a new type still gets an icon.
        return "magnifyingglass";
      },
      result.value);
}

// The ask, metrics and confirmations pointers may be null, and choose and close may be empty,
// since each is tested before use. The callables in sources are called untested and have to be
// set.
QuickSearchView::QuickSearchView(Sources sources, Choose choose, std::function<void()> close, QWidget* parent)
    : QWidget(parent), sources_(std::move(sources)), choose_(std::move(choose)), close_(std::move(close)) {
  // Read once: the page titles built from it stay fixed for the life of the view.
  const bool hasBattery = sources_.hasBattery();
  for (auto item : core::allCases<SidebarItem>())
    pages_.push_back({std::string(core::toString(item)), ui::title(item, hasBattery)});
  // Titles in the user's language match too; in English the matcher's own
  // words already do.
  if (!uiStrings().locale().starts_with("en")) {
    using R = core::QuickSearchResult;
    // Day 0 and day 1 are separate entries because title() gives each its own text to match.
    for (const R& row : {R{R::Diagnose{}}, R{R::Record{}}, R{R::NextMac{}}, R{R::Compare{}}, R{R::CleanKeyboard{}},
                         R{R::Day{0}}, R{R::Day{1}}})
      actionTitles_.emplace(row, title(row));
  }
  // Both are needed, the permission and a model to answer. The value is taken once, and the prompt
  // and each later match use it.
  canAsk_ = sources_.canAsk() && sources_.ask != nullptr;

  const ColorScheme scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setFixedWidth(viewWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* search = new QHBoxLayout;
  search->setContentsMargins(Tokens::Spacing::l, Tokens::Spacing::l, Tokens::Spacing::l, Tokens::Spacing::l);
  search->setSpacing(static_cast<int>(Tokens::Spacing::m));
  auto* glass = new QLabel;
  // The pixmap is made in device pixels: at a ratio of 2 it is 40 by 40. Setting the ratio on it
  // afterwards lets the painter below go on working in 20 by 20 logical units, and the symbol
  // stays sharp.
  QPixmap glassPixmap(QSize(20, 20) * devicePixelRatioF());
  glassPixmap.setDevicePixelRatio(devicePixelRatioF());
  glassPixmap.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the label; a pixmap should not be
    // copied while it is still being painted on.
    QPainter painter(&glassPixmap);
    Symbols::paint(painter, "magnifyingglass", QRectF(0, 0, 20, 20), Tokens::Colors::secondaryLabel(scheme));
  }
  glass->setPixmap(glassPixmap);
  search->addWidget(glass);
  field_ = new QLineEdit;
  field_->setFrame(false);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  QPalette fieldPalette = field_->palette();
  fieldPalette.setColor(QPalette::Text, Tokens::Colors::label(scheme));
  fieldPalette.setColor(QPalette::PlaceholderText, Tokens::Colors::secondaryLabel(scheme));
  field_->setPalette(fieldPalette);
  field_->setFont(Tokens::Typography::title3Semibold());
  field_->setPlaceholderText(prompt());
  // The filter sees the field's keys first, so arrows, Return and Escape can steer the list while
  // the text cursor stays in the field.
  field_->installEventFilter(this);
  // textEdited comes only from the user's typing, not from setText, which is why setQuery calls
  // queryEdited itself.
  connect(field_, &QLineEdit::textEdited, this, [this](const QString&) { queryEdited(); });
  search->addWidget(field_, 1);
  layout->addLayout(search);

  auto divider = [] {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
  };
  layout->addWidget(divider());

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // A fixed height keeps the panel from growing and shrinking with the number of results.
  scroll->setFixedHeight(listHeight);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  list->setAutoFillBackground(false);
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(Tokens::Spacing::s, Tokens::Spacing::s, Tokens::Spacing::s, Tokens::Spacing::s);
  rows_->setSpacing(2);
  rows_->setAlignment(Qt::AlignTop);
  scroll->setWidget(list);
  scroll->viewport()->setAutoFillBackground(false);
  list_ = scroll;
  layout->addWidget(scroll);
  if (sources_.ask) {
    answer_ = new AskAnswerView(*sources_.ask);
    layout->addWidget(answer_);
    connect(sources_.ask, &AskModel::changed, this, [this] { askChanged(); });
  }

  layout->addWidget(divider());
  footer_ = quickSearchText({}, true, true);
  footer_->setWordWrap(true);
  footer_->setContentsMargins(Tokens::Spacing::l, Tokens::Spacing::s, Tokens::Spacing::l, Tokens::Spacing::s);
  layout->addWidget(footer_);

  if (sources_.metrics) connect(sources_.metrics, &LiveMetrics::snapshotChanged, this, [this] { refresh(); });
  if (sources_.confirmations)
    connect(sources_.confirmations, &ConfirmedAction::pendingChanged, this, [this] { presentConfirmation(); });

  // Focus given to the panel lands in the field, so typing can begin at once.
  setFocusProxy(field_);
  // Both calls use list_, rows_, field_ and footer_, so they have to come after the whole layout
  // is built.
  askChanged();
  refresh();
}

// Covers a view destroyed while still shown; after a hide event setShown returns at once. Since
// this may still reset the ask model and call sources_.shown, both must be usable until the view
// is gone.
QuickSearchView::~QuickSearchView() { setShown(false); }

QMessageBox* QuickSearchView::confirmation() const { return confirmation_.data(); }

void QuickSearchView::presentConfirmation() {
  // At most one box is open: the previous one closes on any change of the pending action, even
  // when the new one belongs to another presenter or there is none.
  if (confirmation_) confirmation_->close();
  const auto& pending = sources_.confirmations->pending();
  if (!pending || pending->presenter != ConfirmedAction::Presenter::panel) return;
  confirmation_ = openConfirmationBox(*sources_.confirmations, *this);
}

QString QuickSearchView::prompt() const {
  return QString::fromStdString(canAsk_ ? uiText("Apps, pages, processes, ports, or ask a question…")
                                        : uiText("Apps, pages, processes, ports…"));
}

// Every state other than idle counts as an answer, so the list gives way as soon as the model
// leaves idle, not when the text is complete.
bool QuickSearchView::showsAnswer() const { return sources_.ask && sources_.ask->state() != AskModel::State::idle; }

QString QuickSearchView::footerText() const {
  return QString::fromStdString(showsAnswer()
                                    ? uiText("Written by the on-device model on your computer. Check it against "
                                             "the figures.")
                                    : uiText("Return shows it in Ombrelith · Ctrl+Backspace quits it · Esc closes"));
}

// Swaps the list and the answer by visibility only. The rows and results_ stay in place
// underneath, so returning to idle brings the list back without a new match.
void QuickSearchView::askChanged() {
  const bool answer = showsAnswer();
  list_->setVisible(!answer);
  if (answer_) answer_->setVisible(answer);
  footer_->setText(footerText());
}

void QuickSearchView::queryEdited() {
  // New text starts again from the top: with no ID set, selectedIndex gives 0.
  selectedID_.reset();
  // Any answer gives way to the rows of the new text.
  if (sources_.ask) sources_.ask->reset();
  rematch();
  revealSelectedRow();
}

void QuickSearchView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setShown(true);
}

void QuickSearchView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  setShown(false);
}

void QuickSearchView::setShown(bool shown) {
  // Only real changes pass, so sources_.shown gets one call per opening and one per closing, even
  // when a hide event is followed by the destructor.
  if (shown == shown_) return;
  shown_ = shown;
  sources_.shown(shown);
  // Closing the panel cancels an answer still being written.
  if (!shown && sources_.ask) sources_.ask->reset();
}

// The selected ID is left alone and nothing is scrolled here, so a snapshot arriving while the
// user reads down the list does not pull it back to the selection.
void QuickSearchView::refresh() {
  // A new snapshot: its names are folded once here, not at every keystroke.
  index_ = core::QuickSearchIndex(sources_.snapshot());
  rematch();
}

void QuickSearchView::rematch() {
  // Builds the index if none has been made yet; otherwise typing reuses the one from the last
  // refresh.
  if (!index_) index_ = core::QuickSearchIndex(sources_.snapshot());
  results_ = core::QuickSearch::results(field_->text().toStdString(), *index_, sources_.projects(), canAsk_, pages_,
                                        actionTitles_);
  rebuildRows();
}

void QuickSearchView::setQuery(const QString& query) {
  field_->setText(query);
  queryEdited();
}

QString QuickSearchView::query() const { return field_->text(); }

// Turns the stored ID into a position in the current results. With no ID, or one whose row has
// vanished, the first row counts as selected. The 0 returned for an empty list is not a valid
// position, so callers check the size themselves.
std::size_t QuickSearchView::selectedIndex() const {
  if (!selectedID_) return 0;
  for (std::size_t i = 0; i < results_.size(); ++i)
    if (results_[i].id() == *selectedID_) return i;
  return 0;
}

void QuickSearchView::selectNext() {
  if (results_.empty()) {
    selectedID_.reset();
  } else {
    // Stops at the last row rather than wrapping: with three results and index 2, min(3, 2) stays
    // at 2. When nothing was chosen yet the index is 0, so the first Down goes to the second row.
    selectedID_ = results_[std::min(selectedIndex() + 1, results_.size() - 1)].id();
  }
  rebuildRows();
  revealSelectedRow();
}

void QuickSearchView::selectPrevious() {
  if (results_.empty()) {
    selectedID_.reset();
  } else {
    // Index 0 is handled apart because the index is unsigned: 0 - 1 would wrap to a huge position.
    selectedID_ = results_[selectedIndex() == 0 ? 0 : selectedIndex() - 1].id();
  }
  rebuildRows();
  revealSelectedRow();
}

void QuickSearchView::revealSelectedRow() {
  // The rows were made just now: they are laid out at once, at the list's
  // width, so the scroll goes by where they really are.
  auto* content = list_->widget();
  const int width = list_->viewport()->width();
  const int height = rows_->hasHeightForWidth() ? rows_->totalHeightForWidth(width) : rows_->totalSizeHint().height();
  // At least the viewport's height, so a short list still fills the visible area; a taller one
  // overflows it and can scroll.
  content->resize(width, std::max(height, list_->viewport()->height()));
  rows_->activate();
  // rebuildRows adds one layout item per result in the same order, so the result's index is also
  // the item's. A spacer or heading added among the rows would break this.
  auto* item = rows_->itemAt(static_cast<int>(selectedIndex()));
  if (!item || !item->widget()) return;
  const int margin = static_cast<int>(Tokens::Spacing::s);
  list_->ensureWidgetVisible(item->widget(), 0, margin);
}

void QuickSearchView::activate(std::size_t position) {
  if (position >= results_.size()) return;
  // A copy, so that the result handed to choose_ stays whole even if closing the panel leads to
  // results_ being replaced.
  const auto chosen = results_[position];
  // A question stays in the panel: the answer takes the rows' place.
  if (const auto* ask = std::get_if<core::QuickSearchResult::Ask>(&chosen.value)) {
    sources_.askQuestion(ask->question);
    return;
  }
  // The panel closes before the choice is carried out, so whatever choose_ opens does not compete
  // with it.
  if (close_) close_();
  if (choose_) choose_(chosen);
}

// Only app and process rows can be quit; the others are ignored. An app row is sent with the pids
// of its processes, a process row with an empty list, since the row itself holds the process.
void QuickSearchView::quit(std::size_t position) {
  if (position >= results_.size()) return;
  const auto& row = results_[position];
  if (const auto* app = std::get_if<core::QuickSearchResult::App>(&row.value)) {
    std::vector<std::int32_t> pids;
    // The snapshot is fetched again instead of using the one behind the index, so the pids are the
    // latest known. Without a snapshot the list goes out empty.
    if (const auto snapshot = sources_.snapshot())
      for (const auto& process : snapshot->processes)
        if (process.app == app->app.app.id) pids.push_back(process.pid);
    sources_.quit(row, std::move(pids));
  } else if (std::holds_alternative<core::QuickSearchResult::Process>(row.value)) {
    sources_.quit(row, {});
  }
}

bool QuickSearchView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Caught before the field's own delete-word of the same keys.
    if (key->key() == Qt::Key_Backspace && key->modifiers().testFlag(Qt::ControlModifier)) {
      quit(selectedIndex());
      // True swallows the key even when the selected row cannot be quit, so Ctrl+Backspace does
      // not delete a word in the field.
      return true;
    }
    switch (key->key()) {
      case Qt::Key_Down:
        selectNext();
        return true;
      case Qt::Key_Up:
        selectPrevious();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        activate(selectedIndex());
        return true;
      case Qt::Key_Escape:
        if (close_) close_();
        return true;
      default:
        break;
    }
  }
  // Other keys go on to the field as ordinary typing.
  return QWidget::eventFilter(watched, event);
}

void QuickSearchView::rebuildRows() {
  // takeAt hands over the layout item but not its widget, so the two are removed separately: the
  // item at once, the widget through deleteLater once control is back in the event loop.
  while (auto* item = rows_->takeAt(0)) {
    // Hidden at once: a row may be the one whose click is being handled.
    if (item->widget()) {
      item->widget()->hide();
      item->widget()->deleteLater();
    }
    delete item;
  }
  if (results_.empty()) {
    auto* nothing = quickSearchText(uiText("Nothing matches."), true, false);
    nothing->setContentsMargins(Tokens::Spacing::l, Tokens::Spacing::l, Tokens::Spacing::l, Tokens::Spacing::l);
    rows_->addWidget(nothing);
    // The message is then the layout's only item, and no row can be clicked.
    return;
  }
  const std::size_t selected = selectedIndex();
  const QColor tint = Tokens::Colors::secondaryLabel(desktopColorScheme());
  for (std::size_t i = 0; i < results_.size(); ++i) {
    // The index captured here is valid because each new set of results rebuilds the rows; activate
    // still checks it against the size.
    auto* row = new QuickSearchRow(i == selected, [this, i] { activate(i); });
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(Tokens::Spacing::m, Tokens::Spacing::s, Tokens::Spacing::m, Tokens::Spacing::s);
    line->setSpacing(static_cast<int>(Tokens::Spacing::m));
    if (const auto* app = std::get_if<core::QuickSearchResult::App>(&results_[i].value)) {
      line->addWidget(new AppIconView(app->app.app, rowIconSide));
    } else {
      auto* icon = new QLabel;
      QPixmap pixmap(QSize(rowIconSide, rowIconSide) * devicePixelRatioF());
      pixmap.setDevicePixelRatio(devicePixelRatioF());
      pixmap.fill(Qt::transparent);
      {
        QPainter painter(&pixmap);
        Symbols::paint(painter, symbol(results_[i]), QRectF(0, 0, rowIconSide, rowIconSide), tint);
      }
      icon->setPixmap(pixmap);
      line->addWidget(icon);
    }
    line->addWidget(quickSearchText(title(results_[i]), false, false));
    const auto [beside, right] = quickSearchDetails(results_[i]);
    if (!beside.empty()) line->addWidget(quickSearchText(beside, true, false));
    // The stretch takes the spare width, which pushes the figures to the right edge.
    line->addStretch(1);
    if (!right.empty()) line->addWidget(quickSearchText(right, true, true));
    rows_->addWidget(row);
    // Shown now rather than at the next turn of the event loop, so that the
    // list is laid out with it when the selection is scrolled to.
    row->show();
  }
}

}  // namespace ombrelith::ui
