/*
 * Builds the shared pieces of a tab from plain Qt widgets: an empty state, a busy bar and a
 * heading card. Label colours are worked out once, when a piece is built, while the card plate
 * asks for the scheme at each paint. Pieces that go into a column are handed to its layout, but
 * the empty state comes back without a parent and is the caller's to place.
 */
#include "Shared/Projects/ProjectsTabParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

void ProjectsTabHeaderCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

QWidget* projectsTabEmptyState(const char* symbol, const std::string& title, QLabel* note) {
  auto* empty = new QWidget;
  auto* column = new QVBoxLayout(empty);
  // This stretch and the one at the end share the spare height, which keeps the two texts in the
  // middle.
  column->addStretch();
  auto* heading = new CenteredIconLabel(symbol, QString::fromStdString(title));
  heading->setFont(Tokens::Typography::title3Semibold());
  heading->setScheme(desktopColorScheme());
  column->addWidget(heading);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignCenter);
  // The layout makes the note a child of the empty state, so the note is deleted along with it.
  column->addWidget(note);
  column->addStretch();
  return empty;
}

QWidget* addProjectsTabBusyBar(QVBoxLayout& column) {
  auto* busy = new QProgressBar;
  // A range from 0 to 0 makes Qt show a moving bar with no end instead of a share done.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setMaximumWidth(120);
  column.addWidget(busy, 0, Qt::AlignHCenter);
  return busy;
}

ProjectsTabHeading addProjectsTabHeading(QVBoxLayout& column) {
  auto* header = new ProjectsTabHeaderCard;
  auto* row = new QHBoxLayout(header);
  const int pad = static_cast<int>(Tokens::CardStyle::padding());
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(12);
  ProjectsTabHeading heading{cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false),
                             cardLabel({}, Tokens::Typography::subheadline(), false)};
  row->addWidget(heading.summary);
  heading.quiet->setWordWrap(true);
  QPalette strained = heading.quiet->palette();
  strained.setColor(QPalette::WindowText,
                    Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast()));
  heading.quiet->setPalette(strained);
  // The stretch of 1 gives this line the spare width, so it wraps only once the summary has its
  // own.
  row->addWidget(heading.quiet, 1);
  column.addWidget(header);
  return heading;
}

void setProjectsTertiary(QLabel& label) {
  const auto scheme = desktopColorScheme();
  const QColor color = Tokens::Colors::mix(Tokens::Colors::cardBackground(scheme),
                                           Tokens::Colors::secondaryLabel(scheme), 0.7);
  auto palette = label.palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label.setPalette(palette);
}

}  // namespace ombrelith::ui
