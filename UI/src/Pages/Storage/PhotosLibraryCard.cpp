/*
 * Draws a collapsible card that sums up the photo libraries known to a model and, when open, lists
 * the parts of each library. Coming on screen asks the model for a refresh, and the model's
 * reportsChanged signal runs rebuild, which drops the old blocks and lays out new ones from the
 * current reports. Whether the card is open lives in the preferences rather than in the widget, so
 * rebuild reads it back from there. The buttons inside a block only call the model, and their
 * outcome comes back through the same signal.
 */
#include "UI/Pages/Storage/PhotosLibraryCard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Paths.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Storage/PhotosLibraryModel.h"

namespace ombrelith::ui {

namespace {

QPushButton* photosSmallButton(const std::string& title, QWidget* parent) {
  auto* button = new QPushButton(QString::fromStdString(title), parent);
  button->setFont(Tokens::Typography::subheadline());
  return button;
}

// One library: its name when asked for (or when it was not measured), then
// its parts, or why it was not measured with a button to measure it.
QWidget* photosDetailsBlock(const core::PhotosLibraryReport& report, bool showsName, PhotosLibraryModel& model,
                            QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  const bool notMeasured = std::holds_alternative<core::PhotosLibraryReport::NotMeasured>(report.state);
  if (showsName || notMeasured) {
    auto name = Tokens::Typography::body();
    name.setWeight(QFont::Medium);
    auto* label = cardLabel(report.name(), name, false, block);
    label->setWordWrap(true);
    label->setToolTip(plainToolTip(core::Formatters::displayPath(report.path, core::homeDirectory().string())));
    column->addWidget(label);
  }
  // Copied out because the click handler below outlives this call, and the model may have replaced
  // the report by the time of the click.
  const std::string path = report.path;
  // A measured library returns from inside this branch, so the code after it deals only with
  // libraries that have no figures.
  if (const auto* measured = std::get_if<core::PhotosLibraryReport::Measured>(&report.state)) {
    const auto rows = PhotosLibraryModel::rows(measured->parts);
    // The model leaves out parts of 0 bytes, so a library whose parts are all 0 gives no rows, and
    // the grid below stays empty.
    if (rows.empty()) column->addWidget(cardLabel(uiText("This library is empty."), Tokens::Typography::body(), true));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    int line = 0;
    for (const auto& row : rows) {
      auto* title = cardLabel(row.title, Tokens::Typography::body(), false, block);
      title->setToolTip(QString::fromStdString(row.help));
      auto* bytes =
          cardLabel(core::Formatters::bytes(row.bytes), cardDigitsFont(Tokens::Typography::body()), true, block);
      bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->addWidget(title, line, 0);
      grid->addWidget(bytes, line, 1);
      ++line;
    }
    // Column 2 holds no widget. Giving it the spare width keeps titles and sizes next to each
    // other on the left.
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    return block;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  // Two texts cover what is left: a report that is not NoAccess gets the one about another drive,
  // so a further state added to the report would show that text too.
  const bool noAccess = std::holds_alternative<core::PhotosLibraryReport::NoAccess>(report.state);
  auto* why = cardLabel(
      noAccess ? uiText("Ombrelith can't read this library's folders: their permissions keep it out.")
               : uiText("On another drive. Measuring it reads the whole library's folders there."),
      Tokens::Typography::body(), true, block);
  why->setWordWrap(true);
  row->addWidget(why, 1);
  auto* again = photosSmallButton(noAccess ? uiText("Check Again") : uiText("Measure"), block);
  // With the block as context, the connection ends when the block is deleted. The model is held by
  // reference and has to outlive the block.
  QObject::connect(again, &QPushButton::clicked, block, [&model, path] { model.measure(path); });
  row->addWidget(again);
  column->addLayout(row);
  return block;
}

}  // namespace

PhotosLibraryCard::PhotosLibraryCard(PhotosLibraryModel& model, core::Preferences& preferences, QWidget* parent)
    : QWidget(parent), model_(model), preferences_(preferences) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  // Ignoring the width hint keeps a long label from widening the page: the card takes the width it
  // is given.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(0);
  header_ = new QToolButton(this);
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setAutoRaise(true);
  header_->setFont(cardDigitsFont(Tokens::Typography::headline()));
  header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded()); });
  column->addWidget(header_, 0, Qt::AlignLeft);
  details_ = new QWidget(this);
  blocks_ = new QVBoxLayout(details_);
  blocks_->setContentsMargins(0, 8, 0, 0);
  blocks_->setSpacing(12);
  column->addWidget(details_);
  connect(&model_, &PhotosLibraryModel::reportsChanged, this, &PhotosLibraryCard::rebuild);
  // The signal comes only when reports change, so reports the model already holds have to be drawn
  // once by hand.
  rebuild();
}

bool PhotosLibraryCard::expanded() const {
  // A preference that was never set counts as closed.
  return preferences_.boolean(PreferenceKey::photosLibraryExpanded).value_or(false);
}

void PhotosLibraryCard::setExpanded(bool expanded) {
  if (expanded == this->expanded()) return;
  // Stored before the rebuild, which learns the new state by reading this preference.
  preferences_.setBool(PreferenceKey::photosLibraryExpanded, expanded);
  rebuild();
}

QString PhotosLibraryCard::summaryText() const { return header_->text(); }

// Gives the label texts first and the button texts after them, so the order is not that on screen.
// A closed or empty card gives an empty list. isHidden is true only after an explicit hide, so
// this also works before the window itself is shown.
QStringList PhotosLibraryCard::detailTexts() const {
  QStringList out;
  if (details_->isHidden()) return out;
  for (auto* label : details_->findChildren<QLabel*>()) out << label->text();
  for (auto* button : details_->findChildren<QPushButton*>()) out << button->text();
  return out;
}

void PhotosLibraryCard::rebuild() {
  // Done before the early returns below, so a closed or empty card keeps no blocks from an earlier
  // state.
  discardLayoutItems(*blocks_);
  const auto& reports = model_.reports();
  // Nothing to show until a measurement found a library.
  // The card stays in place, of no height, so that coming on screen still
  // asks for a measurement.
  const bool empty = !reports || reports->empty();
  header_->setVisible(!empty);
  if (empty) details_->hide();
  setMaximumHeight(empty ? 0 : QWIDGETSIZE_MAX);
  if (empty) return;
  const bool open = expanded();
  header_->setText(QString::fromStdString(PhotosLibraryModel::summary(*reports)));
  header_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  details_->setVisible(open);
  if (!open) return;
  // With a single measured library the header is enough, so its name is asked for only from two
  // reports on.
  for (const auto& report : *reports)
    blocks_->addWidget(photosDetailsBlock(report, reports->size() > 1, model_, details_));
  // What the note says of online-only copies and of the storage optimizing
  // setting is not so here: only the first sentence stands.
  auto* note = cardLabel(uiText("Sizes of what's on this computer, from the library's folders."),
                         Tokens::Typography::subheadline(), true, details_);
  note->setWordWrap(true);
  blocks_->addWidget(note);
}

void PhotosLibraryCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs on each showing. The model itself turns the request down while a measurement is running
  // or the last one is recent enough.
  model_.refresh(core::ReferenceClock::now());
}

void PhotosLibraryCard::paintEvent(QPaintEvent*) {
  // The same test as in rebuild, so no plate is painted for a card without content.
  if (model_.reports() && !model_.reports()->empty()) paintCardPlate(*this, desktopColorScheme());
}

}  // namespace ombrelith::ui
