/*
 * Shows a small projects card: a header, the total server count as a large figure, a summary and a
 * grid with one row per listed project. The widgets above the grid are built once in the
 * constructor, while refresh() rebuilds the rows whenever the model signals a change. Show and
 * hide events tell the model whether the card is on screen, and a flag keeps those calls paired.
 */
#include "UI/Pages/Projects/CompactProjectsView.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectText.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Projects/RuntimeTag.h"

namespace ombrelith::ui {

CompactProjectsView::CompactProjectsView(ProjectsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("compactProjectsView"));
  const auto scheme = desktopColorScheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* head = new QVBoxLayout;
  head->setSpacing(8);
  auto* header = new CardHeader(QString::fromStdString(uiText("Projects")), "hammer", std::nullopt,
                                Tokens::Colors::system(SystemColor::brown, scheme));
  header->setScheme(scheme, AccessibilitySettings::shared().contrast());
  head->addWidget(header);
  figure_ = new FigureText;
  figure_->setFigureFont(Tokens::Typography::figure(28));
  figure_->setColor(Tokens::Colors::label(scheme));
  head->addWidget(figure_);
  summary_ = cardLabel({}, Tokens::Typography::subheadline(), true);
  summary_->setWordWrap(true);
  // Room for two lines is always kept, so the list below never jumps.
  summary_->setFixedHeight(2 * summary_->fontMetrics().lineSpacing() + 2);
  summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  head->addWidget(summary_);
  column->addLayout(head);
  grid_ = new QWidget;
  auto* grid = new QGridLayout(grid_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  column->addWidget(grid_);
  column->addStretch();
  connect(&model_, &ProjectsModel::projectsChanged, this, &CompactProjectsView::refresh);
  connect(&model_, &ProjectsModel::scannedChanged, this, &CompactProjectsView::refresh);
  // Fills the card from what the model already holds, since the next signal comes only with a
  // change.
  refresh();
}

// A card destroyed while counted must still report viewDisappeared(), or the model would go on
// counting it. The model is held by reference and has to outlive this widget.
CompactProjectsView::~CompactProjectsView() { setCounted(false); }

void CompactProjectsView::refresh() {
  const auto scheme = desktopColorScheme();
  const auto& projects = model_.projects();
  std::int64_t servers = 0;
  // The figure counts servers, not projects: three projects with 2, 1 and 0 servers show 3.
  for (const auto& project : projects) servers += static_cast<std::int64_t>(project.servers.size());
  figure_->setFigure(std::to_string(servers), static_cast<double>(servers));
  const std::string summary =
      model_.isScanned() ? ProjectText::summary(projects) : uiText("Looking for dev servers\u2026");
  summary_->setText(QString::fromStdString(summary));
  summary_->setToolTip(plainToolTip(summary));

  auto* grid = static_cast<QGridLayout*>(grid_->layout());
  // The old rows go first, because the new ones take the same grid cells and would lie on top of
  // them.
  discardLayoutItems(*grid);
  // Takes the first projects in the model's order, up to listedProjects; the rest count in the
  // figure but get no row.
  listedRows_ = static_cast<int>(std::min(projects.size(), listedProjects));
  for (int row = 0; row < listedRows_; ++row) {
    const auto& project = projects[static_cast<std::size_t>(row)];
    grid->addWidget(new RuntimeTag(project.runtime()), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* name = new ElidedLine(project.name, Tokens::Typography::body(), false, Qt::ElideRight);
    grid->addWidget(name, row, 1);
    const auto ports = project.ports();
    auto* port = cardLabel(ProjectText::shortPorts(ports, 1), Tokens::Typography::subheadlineMonospaced(), true);
    port->setToolTip(plainToolTip(ProjectText::allPorts(ports)));
    port->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(port, row, 2);
    const auto activity = project.activity();
    auto* state = cardLabel(activity.shortTitle(), Tokens::Typography::subheadline(), true);
    state->setToolTip(plainToolTip(activity.title()));
    if (std::holds_alternative<core::ProjectActivity::BarelyUsed>(activity.value)) {
      QPalette strained = state->palette();
      strained.setColor(QPalette::WindowText,
                        Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
      state->setPalette(strained);
    }
    grid->addWidget(state, row, 3);
  }
  // The name column takes the spare width, so the tag, ports and state stay compact beside it.
  grid->setColumnStretch(1, 1);
  // A hidden widget takes no room in the layout, so an empty list leaves no gap.
  grid_->setVisible(listedRows_ > 0);
}

// Ignores a repeated state, so a hide event followed by the destructor reports viewDisappeared()
// once.
void CompactProjectsView::setCounted(bool counted) {
  if (counted == counted_) return;
  counted_ = counted;
  if (counted)
    model_.viewAppeared();
  else
    model_.viewDisappeared();
}

void CompactProjectsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setCounted(true);
}

void CompactProjectsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  setCounted(false);
}

}  // namespace ombrelith::ui
