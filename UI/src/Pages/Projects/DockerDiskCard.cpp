/*
 * Draws a card with Docker's disk use: the total in the heading, then a grid row for each part
 * with its count, size, what could be freed and the prune command for it. The commands are text to
 * read and copy; the card does not run them. New figures from setUsage() and a click on a copy
 * button both change the stored state and then call rebuild(), which makes the grid anew from
 * usage_ and copied_. A timer takes the copied mark away again.
 */
#include "UI/Pages/Projects/DockerDiskCard.h"

#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Projects/ProjectsModel.h"

namespace ombrelith::ui {

// Both the grid and copy() take the command from here, so the text on the clipboard is the one
// shown in the row.
std::string DockerDiskCard::pruneCommand(Part part) { return std::string(docker::pruneCommand(part)); }

std::string DockerDiskCard::partTitle(Part part, std::int64_t count) {
  switch (part) {
    case Part::images:
      return uiText("Images (%lld)", count);  // Docker disk use row, with how many
    case Part::volumes:
      return uiText("Volumes (%lld)", count);  // Docker disk use row, with how many
    case Part::buildCache:
      return uiText("Build cache (%lld)", count);  // Docker disk use row, with how many records
    case Part::containers:
      return uiText("Containers (%lld)", count);  // Docker disk use row, with how many
  }
  // Reached just for a value outside the listed parts, as the switch covers them without a default
  // case.
  return {};
}

// The wording says what makes each part freeable, because that differs: for images and volumes
// that no container uses them, for containers that they are stopped.
std::string DockerDiskCard::reclaimableText(Part part, std::uint64_t bytes) {
  const auto size = core::Formatters::bytes(bytes);
  switch (part) {
    case Part::images:
    case Part::volumes:
      return uiText("%@ no container uses", size);  // Docker images: size of unused ones
    case Part::buildCache:
      return uiText("%@ not in use", size);  // Docker build cache: size no build uses now
    case Part::containers:
      return uiText("%@ in stopped ones", size);  // Docker containers: size of stopped ones
  }
  return {};
}

std::string DockerDiskCard::headline(const docker::DockerDiskUsage& usage) {
  // Docker disk use: total, then what the prune commands would free.
  return uiText("%@, %@ could be freed", core::Formatters::bytes(usage.totalBytes()),
                core::Formatters::bytes(usage.reclaimableBytes()));
}

// Takes the first listedProjects entries in the order given, so the caller's order decides which
// projects appear; the others are left out without a count. No projects gives no line at all, and
// rebuild() hides the label.
std::optional<std::string> DockerDiskCard::projectsLine(const docker::DockerDiskUsage& usage) {
  if (usage.projects.empty()) return std::nullopt;
  std::vector<std::string> shares;
  for (const auto& share : usage.projects) {
    if (shares.size() == listedProjects) break;
    shares.push_back(share.project + " " + core::Formatters::bytes(share.bytes));
  }
  // Docker disk use: compose projects and their sizes, e.g. By project:
  // storefront 4.8 GB and analytics 2 GB.
  return uiText("By project: %@", core::Formatters::andList(shares));
}

// An empty timer is replaced by the default here, so copy() can call timer_ without a check. The
// labels start empty and rebuild() fills them, which is why it comes after the heading, the grid
// and the projects label exist.
DockerDiskCard::DockerDiskCard(docker::DockerDiskUsage usage, Timer timer, QWidget* parent)
    : QWidget(parent), usage_(std::move(usage)), timer_(timer ? std::move(timer) : ProjectsModel::continuousTimer) {
  setObjectName(QStringLiteral("dockerDiskCard"));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* title = new CenteredIconLabel("cube.box", QStringLiteral("Docker"));
  title->setFont(Tokens::Typography::headline());
  title->setScheme(desktopColorScheme());
  header->addWidget(title, 0, Qt::AlignBaseline);
  headline_ = cardLabel({}, cardDigitsFont(Tokens::Typography::subheadline()), true);
  header->addWidget(headline_, 0, Qt::AlignBaseline);
  header->addStretch();
  column->addLayout(header);

  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(16);
  grid_->setVerticalSpacing(8);
  grid_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(grid_);

  projects_ = cardLabel({}, Tokens::Typography::subheadline(), true);
  projects_->setWordWrap(true);
  column->addWidget(projects_);
  auto* warning = cardLabel(uiText("Ombrelith doesn't run these: pruning deletes for good, and a pruned volume's data "
                                   "is gone. Images download or build again."),
                            Tokens::Typography::subheadline(), false);
  setProjectsTertiary(*warning);
  warning->setWordWrap(true);
  column->addWidget(warning);
  rebuild();
}

void DockerDiskCard::setUsage(docker::DockerDiskUsage usage) {
  // Equal figures leave the widgets alone. A rebuild replaces the command labels, so a text the
  // user has selected there would lose its selection at each update.
  if (usage == usage_) return;
  usage_ = std::move(usage);
  rebuild();
}

// One part at a time carries the mark, so copying a second part moves it there. part is passed by
// value and stays usable after rebuild() has discarded the button whose click led here.
void DockerDiskCard::copy(Part part) {
  if (auto* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    clipboard->setText(QString::fromStdString(pruneCommand(part)));
  }
  copied_ = part;
  rebuild();
  // The timer can fire after the card is gone; the QPointer is null by then.
  QPointer<DockerDiskCard> self(this);
  // Each copy's own mark ends 2 seconds after it, unless a newer part took it.
  timer_(copiedFor, [self, part] {
    // With images copied at 0 seconds and volumes at 1, the first timer fires at 2, finds volumes
    // marked and leaves them, and the second clears the mark at 3. An empty copied_ also differs
    // from part, so a late timer does nothing.
    if (!self || self->copied_ != part) return;
    self->copied_.reset();
    self->rebuild();
  });
}

void DockerDiskCard::rebuild() {
  headline_->setText(QString::fromStdString(headline(usage_)));
  // The old row widgets must go first, since the loop below fills the same cells again from row 0.
  discardLayoutItems(*grid_);
  const QFont digits = cardDigitsFont(Tokens::Typography::body());
  int row = 0;
  for (const auto& total : usage_.totals) {
    // Parts with nothing in them are skipped without advancing row, so no gap remains: counts of
    // 5, 0 and 2 fill rows 0 and 1.
    if (total.count < 1) continue;
    auto* title = cardLabel(partTitle(total.part, total.count), Tokens::Typography::body(), false);
    grid_->addWidget(title, row, 0);
    auto* bytes = cardLabel(core::Formatters::bytes(total.bytes), digits, false);
    grid_->addWidget(bytes, row, 1, Qt::AlignRight);
    auto* freeable = cardLabel(reclaimableText(total.part, total.reclaimable), digits, true);
    grid_->addWidget(freeable, row, 2, Qt::AlignRight);
    auto* command = new QWidget;
    auto* line = new QHBoxLayout(command);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // The command appears when it would free something. The holding widget is added to the grid
    // either way, because it carries the row's accessible name.
    if (total.reclaimable > 0) {
      auto* text = cardLabel(pruneCommand(total.part), Tokens::Typography::subheadlineMonospaced(), false);
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      line->addWidget(text);
      auto* button = new QToolButton;
      button->setAutoRaise(true);
      // copied_ is optional, and an empty one equals no part, so no button is marked then.
      const bool marked = copied_ == total.part;
      button->setObjectName(marked ? QStringLiteral("copiedCommand") : QStringLiteral("copyCommand"));
      button->setIcon(Symbols::icon(marked ? "checkmark" : "doc.on.doc"));
      const auto help = uiText("Copy the command");
      button->setToolTip(plainToolTip(help));
      button->setAccessibleName(QString::fromStdString(help));
      // Captures the part's value, as total is a reference into usage_, which setUsage() can
      // replace while the button exists.
      connect(button, &QToolButton::clicked, this, [this, part = total.part] { copy(part); });
      line->addWidget(button);
    }
    line->addStretch();
    grid_->addWidget(command, row, 3);
    // Each row reads as one element: its title, size and what could be freed.
    command->setAccessibleName(title->text() + ", " + bytes->text() + ", " + freeable->text());
    ++row;
  }
  // The command column takes the spare width, which keeps the sizes next to their titles on a wide
  // card.
  grid_->setColumnStretch(3, 1);
  const auto line = projectsLine(usage_);
  projects_->setText(line ? QString::fromStdString(*line) : QString());
  // A hidden label takes no room in the column, whereas an empty visible one would leave a gap.
  projects_->setVisible(line.has_value());
}

// The colour scheme is read at each paint, so the plate follows a change of scheme at the next
// repaint.
void DockerDiskCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
