/*
 * Shows how much of a monthly data allowance is used, each app's share of it, and a popover to
 * set, change or remove the budget. rebuild() draws the body afresh for one of three states taken
 * from the model: no budget, a budget without figures, or figures. While the card is shown, pass()
 * reloads the model and, from the reload's callback, sets a timer for the next pass; the number in
 * loop_ tells a current pass from a stale one. An edit returns through finishEditing(), which sets
 * the budget before it reloads.
 */
#include "UI/Pages/Network/DataBudgetCard.h"

#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/parsepos.h>
#include <unicode/unistr.h>

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/Texts.h"
#include "Pages/Network/NetworkCardParts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/DiscardWidgets.h"

namespace ombrelith::ui {

using NetworkCardParts::Ink;

// ---- Texts ------------------------------------------------------------------

namespace DataBudgetTexts {

std::string usedText(const core::DataBudgetStatus& status) {
  return uiText("%@ of %@", core::Formatters::bytes(status.used), core::Formatters::bytes(status.budget.allowance));
}

std::string resetsText(const core::DataBudgetStatus& status) {
  return uiText("Resets %@", HistoryDates::skeleton(status.period.end, core::LocalCalendar::current(), u"MMMd"));
}

std::optional<std::string> paceText(const core::DataBudgetStatus& status) {
  const auto projected = status.projected();
  if (!projected) return std::nullopt;
  return uiText("On pace for %@", core::Formatters::bytes(*projected));
}

// Landing exactly on the allowance isn't over, and with no projection nothing is.
bool paceIsOver(const core::DataBudgetStatus& status) {
  const auto projected = status.projected();
  return projected && *projected > status.budget.allowance;
}

// With warningPercent at 80 the bar warns from a fraction of 0.8 on, 0.8 included.
bool isWarning(const core::DataBudgetStatus& status, double warningPercent) {
  return status.fraction() >= warningPercent / 100;
}

// With 200 used and apps at 120 and 70, the shares are 60 % and 35 %, and the remaining 10 becomes
// "Everything else" at 5 %. That row is left out when the rest is 1 % of the use or less, or when
// no apps are listed.
std::vector<ShareRow> shareRows(const std::vector<core::AppTotal>& apps, double used) {
  const auto share = [used](double value) { return core::Formatters::percent(used > 0 ? value / used * 100 : 0, 0); };
  std::vector<ShareRow> rows;
  double listed = 0;
  for (const auto& app : apps) {
    rows.push_back({app.app, app.app.name, core::Formatters::bytes(app.value), share(app.value)});
    listed += app.value;
  }
  const double rest = used - listed;
  if (!apps.empty() && rest > used / 100)
    rows.push_back({std::nullopt, uiText("Everything else"), core::Formatters::bytes(rest), share(rest)});
  return rows;
}

}  // namespace DataBudgetTexts

// ---- Editing ------------------------------------------------------------------

namespace DataBudgetEditing {

namespace {

std::string budgetTrimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r");
  return text.substr(first, last - first + 1);
}

// Reads the number as the default locale writes it, for example with a decimal comma.
std::optional<double> budgetParseInLocale(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status) || !format) return std::nullopt;
  format->setLenient(true);
  const auto unicode = icu::UnicodeString::fromUTF8(text);
  icu::Formattable result;
  icu::ParsePosition position(0);
  format->parse(unicode, result, position);
  // The whole text has to be the number: "50 GB" stops after the digits and is refused.
  if (position.getIndex() == 0 || position.getIndex() != unicode.length()) return std::nullopt;
  status = U_ZERO_ERROR;
  const double value = result.getDouble(status);
  if (U_FAILURE(status)) return std::nullopt;
  return value;
}

// Reads a decimal point whatever the locale. The fixed format takes no exponent, so "1e3" stops at
// the "e" and is refused.
std::optional<double> budgetParsePlain(const std::string& text) {
  double value = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (error != std::errc{} || at != end) return std::nullopt;
  return value;
}

}  // namespace

std::string initialText(const std::optional<core::DataBudget>& budget) {
  const double gigabytes = budget ? budget->allowance / bytesPerGigabyte : fallbackGigabytes;
  if (!std::isfinite(gigabytes)) return core::Formatters::number(fallbackGigabytes, 0);
  // Rounds to tenths before choosing the decimals: 49.96 gives 500 tenths, so it shows as "50" and
  // not "50.0", while 49.5 gives 495 and keeps one decimal.
  const double tenths = std::round(gigabytes * 10);
  return core::Formatters::number(gigabytes, std::fmod(tenths, 10) == 0 ? 0 : 1);
}

std::optional<double> parseGigabytes(const std::string& text) {
  const auto clean = budgetTrimmed(text);
  if (clean.empty()) return std::nullopt;
  // The locale goes first, as the same text can mean different numbers: in a German locale "1.500"
  // is one thousand five hundred, and the plain reading would make it 1.5.
  auto value = budgetParseInLocale(clean);
  if (!value || !std::isfinite(*value)) value = budgetParsePlain(clean);
  // "nan", "inf" and numbers too large for a double are no allowance.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// Turns whatever was typed into a budget: text that is no number gives the fallback, a number
// below smallestGigabytes is raised to it, and a reset day of 40 becomes 31.
core::DataBudget saved(const std::string& text, std::int64_t resetDay) {
  const auto gigabytes = parseGigabytes(text);
  const double allowance =
      gigabytes ? std::max(*gigabytes, smallestGigabytes) * bytesPerGigabyte : fallbackGigabytes * bytesPerGigabyte;
  return core::DataBudget(allowance, std::clamp<std::int64_t>(resetDay, 1, 31));
}

}  // namespace DataBudgetEditing

// ---- Views ---------------------------------------------------------------------

namespace {

// The share of the allowance used, capped at full.
class BudgetBar : public QWidget {
 public:
  BudgetBar(double fraction, QColor tint) : fraction_(std::clamp(fraction, 0.0, 1.0)), tint_(std::move(tint)) {
    setFixedHeight(6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::fromStdString(uiText("Data budget used")));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track(rect());
    painter.setBrush(Tokens::Surfaces::track(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
    painter.drawPath(Tokens::Shapes::capsule(track));
    // std::clamp lets NaN through, so it is caught here; the empty track is then all that shows.
    if (std::isnan(fraction_) || fraction_ <= 0) return;
    painter.setBrush(tint_);
    painter.drawPath(Tokens::Shapes::capsule(QRectF(track.x(), track.y(), track.width() * fraction_, track.height())));
  }

 private:
  double fraction_;
  QColor tint_;
};

}  // namespace

// The editor changes no model itself. It reports through done_: an empty value from Remove Budget,
// a budget from Save.
DataBudgetEditor::DataBudgetEditor(std::optional<core::DataBudget> budget, Done done, QWidget* parent)
    : QWidget(parent), done_(std::move(done)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setFixedWidth(300);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(12);
  auto* form = new QFormLayout;
  field_ = new QLineEdit(QString::fromStdString(DataBudgetEditing::initialText(budget)));
  form->addRow(QString::fromStdString(uiText("Allowance, GB")), field_);
  day_ = new QComboBox;
  for (int day = 1; day <= 31; ++day) day_->addItem(QString::number(day), day);
  // Index 0 is day 1, so day 15 is index 14; the clamp keeps a day out of range from selecting
  // nothing.
  day_->setCurrentIndex(static_cast<int>(std::clamp<std::int64_t>(budget ? budget->resetDay : 1, 1, 31) - 1));
  form->addRow(QString::fromStdString(uiText("Resets on day")), day_);
  column->addLayout(form);
  auto* buttons = NetworkCardParts::row(8);
  if (budget) {
    remove_ = new QPushButton(QString::fromStdString(uiText("Remove Budget")));
    auto palette = remove_->palette();
    palette.setColor(QPalette::ButtonText,
                     Tokens::Colors::alarmLabel(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
    remove_->setPalette(palette);
    connect(remove_, &QPushButton::clicked, this, [this] { done_(std::nullopt); });
    buttons->addWidget(remove_);
  }
  buttons->addStretch();
  save_ = new QPushButton(QString::fromStdString(uiText("Save")));
  save_->setDefault(true);
  connect(save_, &QPushButton::clicked, this,
          [this] { done_(DataBudgetEditing::saved(field_->text().toStdString(), day_->currentData().toInt())); });
  // Qt lets a default button answer Return in a QDialog, and this editor is a plain widget, so the
  // field passes Return on itself.
  connect(field_, &QLineEdit::returnPressed, save_, &QPushButton::click);
  buttons->addWidget(save_);
  column->addLayout(buttons);
}

DataBudgetCard::DataBudgetCard(DataBudgetModel& model, DataBudgetCardContext context, QWidget* parent)
    : QWidget(parent), model_(model), context_(std::move(context)) {
  auto* card = new NetworkCardParts::Card(12, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card);
  auto* header = NetworkCardParts::row(12);
  header->addWidget(NetworkCardParts::label(uiText("Data this month"), Tokens::Typography::headline()));
  header->addStretch();
  button_ = new QPushButton;
  connect(button_, &QPushButton::clicked, this, &DataBudgetCard::openEditor);
  header->addWidget(button_);
  card->column().addLayout(header);
  body_ = new QWidget;
  auto* bodyColumn = new QVBoxLayout(body_);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(12);
  card->column().addWidget(body_);
  // A new budget makes the answers under way stale, so a running loop starts over under a new
  // number.
  connect(&model_, &DataBudgetModel::budgetChanged, this, [this] {
    rebuild();
    if (loading_) restartLoading();
  });
  connect(&model_, &DataBudgetModel::figuresChanged, this, &DataBudgetCard::rebuild);
  rebuild();
}

// The popover goes while the card its callback calls is still whole; it may be null, which delete
// accepts.
DataBudgetCard::~DataBudgetCard() { delete popover_; }

// A popup closed by a click outside is hidden, not deleted, so the pointer alone doesn't tell that
// the editor is open.
DataBudgetEditor* DataBudgetCard::editor() const { return popover_ && popover_->isVisible() ? editor_ : nullptr; }

DataBudgetCard::State DataBudgetCard::state() const {
  if (!model_.budget()) return State::invitation;
  return model_.status() ? State::figures : State::loading;
}

// Throws away the body's widgets and builds them again for the present state, so no pointer to one
// of them may be kept between calls.
void DataBudgetCard::rebuild() {
  button_->setText(QString::fromStdString(model_.budget() ? uiText("Edit Budget…") : uiText("Set Budget…")));
  auto& column = static_cast<QVBoxLayout&>(*body_->layout());
  discardLayoutItems(column);
  const auto subheadline = Tokens::Typography::subheadline();
  switch (state()) {
    case State::invitation:
      column.addWidget(NetworkCardParts::label(
          uiText("Set a monthly allowance, for a capped plan or a hotspot, to see what's left, each app's share, and "
                 "get an alert before you go over."),
          subheadline, Ink::secondary, true));
      return;
    case State::loading:
      column.addWidget(NetworkCardParts::busyIndicator());
      return;
    case State::figures:
      break;
  }
  const auto& status = *model_.status();
  const auto scheme = desktopColorScheme();
  // Asked on each rebuild, so a changed setting shows at the next one; 80 stands in when no
  // function is given.
  const double warning = context_.warningPercent ? context_.warningPercent() : 80;
  const bool warned = DataBudgetTexts::isWarning(status, warning);
  column.addWidget(new BudgetBar(status.fraction(), warned ? Tokens::Colors::system(SystemColor::orange, scheme)
                                                           : Tokens::Colors::metric(MetricTab::network, scheme)));
  auto* figures = NetworkCardParts::row(12);
  figures->addWidget(NetworkCardParts::label(DataBudgetTexts::usedText(status), subheadline));
  figures->addWidget(NetworkCardParts::label(DataBudgetTexts::resetsText(status), subheadline, Ink::secondary));
  if (const auto pace = DataBudgetTexts::paceText(status)) {
    auto* label = NetworkCardParts::label(*pace, subheadline, Ink::secondary);
    if (DataBudgetTexts::paceIsOver(status)) NetworkCardParts::setInkColor(*label, NetworkCardParts::orange());
    figures->addWidget(label);
  }
  figures->addStretch();
  column.addLayout(figures);
  const auto rows = DataBudgetTexts::shareRows(model_.apps(), status.used);
  if (!rows.empty()) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    for (int index = 0; index < static_cast<int>(rows.size()); ++index) {
      const auto& row = rows[static_cast<std::size_t>(index)];
      // The row without an app is the rest: no icon, and secondary ink.
      const Ink ink = row.app ? Ink::primary : Ink::secondary;
      auto* name = NetworkCardParts::row(8);
      if (row.app) name->addWidget(new AppIconView(*row.app, 16));
      name->addWidget(NetworkCardParts::label(row.name, subheadline, ink));
      name->addStretch();
      grid->addLayout(name, index, 0);
      grid->addWidget(NetworkCardParts::label(row.bytes, subheadline, ink), index, 1, Qt::AlignRight);
      grid->addWidget(NetworkCardParts::label(row.share, subheadline, Ink::secondary), index, 2, Qt::AlignRight);
    }
    grid->setColumnStretch(0, 1);
    column.addLayout(grid);
  }
  column.addWidget(NetworkCardParts::label(
      uiText("Counts everything the computer downloads and uploads, files shared on your own network too."),
      subheadline, Ink::tertiary, true));
}

void DataBudgetCard::openEditor() {
  // A popover closed without an answer is still there, hidden, and is deleted before a new one
  // takes its place.
  delete popover_;
  popover_ = new QWidget(this, Qt::Popup);
  popover_->setPalette(Tokens::Colors::palette(desktopColorScheme()));
  popover_->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(popover_);
  layout->setContentsMargins(0, 0, 0, 0);
  editor_ =
      new DataBudgetEditor(model_.budget(), [this](std::optional<core::DataBudget> budget) { finishEditing(budget); });
  layout->addWidget(editor_);
  // The size has to be settled before the move, which lines up the right edges: under a 120 pixel
  // button a 300 pixel popover starts at x = -180.
  popover_->adjustSize();
  popover_->move(button_->mapToGlobal(QPoint(button_->width() - popover_->width(), button_->height())));
  popover_->show();
}

void DataBudgetCard::finishEditing(std::optional<core::DataBudget> budget) {
  model_.setBudget(budget);
  if (popover_) {
    popover_->hide();
    // The editor's button is still in the middle of its click signal here, so deletion waits for
    // the event loop. The pointers are cleared now, so editor() reports no open editor.
    popover_->deleteLater();
    popover_ = nullptr;
    editor_ = nullptr;
  }
  // The reload of the edit; the loading pass also starts over when the
  // budget changed, and only the answers under the new budget are kept.
  model_.reload(context_.history ? context_.history() : nullptr,
                context_.now ? context_.now() : core::ReferenceClock::now());
}

void DataBudgetCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!loading_) {
    loading_ = true;
    restartLoading();
  }
}

void DataBudgetCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  loading_ = false;
  // Outdates the pending timer and answer, which then do nothing when they arrive.
  ++loop_;
}

// If pass 3 is waiting on its timer, the restart runs as 4, and the old timer's pass(3) returns at
// its first line.
void DataBudgetCard::restartLoading() { pass(++loop_); }

void DataBudgetCard::pass(std::uint64_t loop) {
  if (!loading_ || loop != loop_) return;
  const auto now = context_.now ? context_.now() : core::ReferenceClock::now();
  // The callbacks may come after the card is gone; the pointer is then null and they stop.
  QPointer<DataBudgetCard> self(this);
  // The next pass is set from the reload's callback, so a loop doesn't start its next reload
  // before the last one has answered. With no timer given, the card loads once per start and
  // doesn't repeat.
  model_.reload(context_.history ? context_.history() : nullptr, now, [self, loop] {
    if (!self || !self->loading_ || loop != self->loop_ || !self->context_.timing.timer) return;
    self->context_.timing.timer(std::chrono::seconds(static_cast<int>(DataBudgetModel::reloadSeconds)), [self, loop] {
      if (self) self->pass(loop);
    });
  });
}

}  // namespace ombrelith::ui
