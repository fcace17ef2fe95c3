/*
 * Builds the settings section for keyboard shortcuts: rows for the common actions, a foldable
 * group with a row for each page, a reset button and a footer. Each row pairs a title and a
 * hidden-or-shown warning with a ShortcutRecorder, which changes the store by itself. The section
 * listens to the store's signals and answers them with refresh, which decides what is visible and
 * which footer applies.
 */
#include "UI/Shared/Shortcuts/ShortcutsSection.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Shortcuts/ShortcutRecorder.h"

namespace ombrelith::ui {

namespace {
QString shortcutSectionText(std::string_view english) { return QString::fromStdString(uiText(english)); }

// HexArgb writes the colour as #AARRGGBB and so keeps its alpha, which the default form of name()
// would drop.
QString colorRule(const QColor& color) { return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)); }
}  // namespace

// Widgets made here without a parent get one when they are added to a layout, and are deleted
// along with the section.
ShortcutsSection::ShortcutsSection(ShortcutStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  const ColorScheme scheme = desktopColorScheme();
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(static_cast<int>(Tokens::Spacing::s));

  auto* header = new QLabel(shortcutSectionText("Keyboard Shortcuts"));
  header->setFont(Tokens::Typography::headline());
  layout->addWidget(header);

  auto* common = new QWidget;
  // The grid has to be in place before the first addRow, which takes the container's layout for
  // granted.
  common->setLayout(new QGridLayout);
  for (const auto& action :
       {ShortcutAction::quickSearch(), ShortcutAction::cleanKeyboard(), ShortcutAction::stayAwake()})
    addRow(common, action);
  layout->addWidget(common);

  pagesToggle_ = new QToolButton;
  pagesToggle_->setText(shortcutSectionText("Open a page"));
  pagesToggle_->setCheckable(true);
  pagesToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  pagesToggle_->setArrowType(Qt::RightArrow);
  pagesToggle_->setAutoRaise(true);
  layout->addWidget(pagesToggle_);
  pages_ = new QWidget;
  pages_->setLayout(new QGridLayout);
  for (const auto& action : ShortcutAction::all())
    if (action.kind == ShortcutAction::Kind::page) addRow(pages_, action);
  // Matches the unchecked toggle and its right arrow; setShowsPages keeps the three in step from
  // here on.
  pages_->setVisible(false);
  layout->addWidget(pages_);
  connect(pagesToggle_, &QToolButton::toggled, this, [this](bool on) { setShowsPages(on); });

  reset_ = new QPushButton(shortcutSectionText("Back to the Defaults"));
  connect(reset_, &QPushButton::clicked, this, [this] { store_.resetToDefaults(); });
  layout->addWidget(reset_, 0, Qt::AlignLeft);

  footer_ = new QLabel;
  footer_->setWordWrap(true);
  footer_->setFont(Tokens::Typography::subheadline());
  footer_->setStyleSheet(colorRule(Tokens::Colors::secondaryLabel(scheme)));
  layout->addWidget(footer_);

  connect(&store_, &ShortcutStore::shortcutsChanged, this, [this] { refresh(); });
  connect(&store_, &ShortcutStore::takenChanged, this, [this] { refresh(); });
  // Has to come last, as refresh uses reset_, footer_ and the warnings filled in by addRow.
  refresh();
}

// Appends one row and files its recorder and warning under the action's identifier. A second row
// for the same action in either container would replace these entries, and refresh would no longer
// reach the first row's warning.
void ShortcutsSection::addRow(QWidget* container, const ShortcutAction& action) {
  // An unchecked cast: the container must carry a QGridLayout.
  auto* grid = static_cast<QGridLayout*>(container->layout());
  // Qt reports one row even for an empty grid, so the first action lands in row 1, the next in row
  // 2, and row 0 stays empty.
  const int row = grid->rowCount();
  auto* titles = new QWidget;
  auto* titleLayout = new QVBoxLayout(titles);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->setSpacing(2);
  auto* title = new QLabel(QString::fromStdString(action.title()));
  // Keeps Qt from reading markup into a title.
  title->setTextFormat(Qt::PlainText);
  titleLayout->addWidget(title);
  auto* warning = new QLabel(shortcutSectionText("Another app uses this shortcut, so it doesn't reach Ombrelith."));
  warning->setWordWrap(true);
  warning->setFont(Tokens::Typography::subheadline());
  warning->setStyleSheet(
      colorRule(Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast())));
  titleLayout->addWidget(warning);
  grid->addWidget(titles, row, 0);
  auto* recorder = new ShortcutRecorder(store_, action);
  grid->addWidget(recorder, row, 1, Qt::AlignRight | Qt::AlignTop);
  recorders_[action.id()] = recorder;
  warnings_[action.id()] = warning;
}

bool ShortcutsSection::showsPages() const { return pagesToggle_->isChecked(); }

// Serves both the toggle's signal and direct calls. A direct call that changes the state makes
// setChecked emit toggled, which enters here again; by then isChecked() equals shows, so it goes
// no deeper. Folding the group also hides its recorders, and that ends a recording under way in
// one of them.
void ShortcutsSection::setShowsPages(bool shows) {
  if (pagesToggle_->isChecked() != shows) pagesToggle_->setChecked(shows);
  pagesToggle_->setArrowType(shows ? Qt::DownArrow : Qt::RightArrow);
  pages_->setVisible(shows);
}

// The widget tree owns the result, so callers must not delete it; an action without a row gives
// nullptr.
ShortcutRecorder* ShortcutsSection::recorder(const ShortcutAction& action) const {
  auto found = recorders_.find(action.id());
  return found == recorders_.end() ? nullptr : found->second;
}

QLabel* ShortcutsSection::takenWarning(const ShortcutAction& action) const {
  auto found = warnings_.find(action.id());
  return found == warnings_.end() ? nullptr : found->second;
}

void ShortcutsSection::refresh() {
  reset_->setVisible(!store_.isAtDefaults());
  const bool refused = store_.desktopRefuses();
  // The taken set holds action identifiers, the same keys as warnings_. With {"quickSearch"} only
  // that row warns, and a desktop that refuses shortcuts silences all rows, leaving the
  // explanation to the footer.
  for (const auto& [id, warning] : warnings_) warning->setVisible(!refused && store_.taken().contains(id));
  // A Wayland session keeps every key to itself: no shortcut is another
  // app's, and none works from any app.
  footer_->setText(
      refused ? shortcutSectionText(
                    "A Wayland session doesn't let apps set global shortcuts, so these keys don't reach Ombrelith, "
                    "and Clean Keyboard can't hold the keyboard. In your desktop's keyboard settings, a shortcut "
                    "that runs \"Ombrelith --quick-search\" opens quick search.")
              : shortcutSectionText(
                    "They work from any app. Click one, then press the keys; Delete clears it, Escape cancels."));
}

}  // namespace ombrelith::ui
