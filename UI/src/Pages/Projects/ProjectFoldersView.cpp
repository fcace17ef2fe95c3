/*
 * Builds the Folders tab, where a picker switches between a table of projects and a view of their
 * build folders. ProjectGlanceModel holds the projects, the scan state and which half is chosen,
 * and both views here redraw from it on changed(). A click on the picker only sets the choice in
 * the model; the signal that follows makes follow() turn the page. Showing the table starts a scan
 * if none has finished, and hiding it, also by switching halves, cancels the one under way.
 */
#include "UI/Pages/Projects/ProjectFoldersView.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/ProjectGlanceModel.h"
#include "UI/Pages/Projects/ProjectSpaceView.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace ombrelith::ui {

namespace {

// A plain widget that paints the card background, so the header's labels and button sit on the
// same plate as other cards.
class GlanceHeaderCard final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

// The equal stretches above and below keep the pair in the middle at any height. The layout takes
// over both widgets, and below may be null.
QWidget* glanceCentred(QWidget* top, QWidget* below) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch();
  column->addWidget(top, 0, Qt::AlignHCenter);
  if (below) column->addWidget(below);
  column->addStretch();
  return box;
}

QTableWidgetItem* glanceItem(const std::string& text, bool secondary, const std::string& tip = {}) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFont(Tokens::Typography::body());
  if (secondary) item->setForeground(Tokens::Colors::secondaryLabel(desktopColorScheme()));
  if (!tip.empty()) item->setToolTip(plainToolTip(tip));
  return item;
}

}  // namespace

// A project without a size counts in the number but adds nothing to the total: sizes of 2 GB, none
// and 3 GB give three projects and 5 GB.
std::string ProjectGlanceView::summary(const std::vector<core::ProjectGlance>& projects) {
  if (projects.empty()) return uiText("Project folders");
  std::uint64_t size = 0;
  for (const auto& project : projects) size += project.sizeBytes.value_or(0);
  // Projects at a glance summary: how many projects, their size together.
  return uiText("Projects: %lld, %@", static_cast<std::int64_t>(projects.size()), core::Formatters::bytes(size));
}

// The runtime's name and version with a space between, or a dash when the project names none.
std::string ProjectGlanceView::versionText(const core::ProjectGlance& glance) {
  if (!glance.runtime) return "\u2013";
  return glance.runtime->runtime + " " + glance.runtime->version;
}

// Builds every part once, with the spinner, the empty note and the table stacked in one column.
// refresh() then only switches which of them is visible and fills in the texts.
ProjectGlanceView::ProjectGlanceView(std::shared_ptr<ProjectGlanceModel> model, std::string home, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      home_(std::move(home)),
      now_([] { return core::ReferenceClock::now(); }) {
  setObjectName(QStringLiteral("projectGlanceView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  auto* header = new GlanceHeaderCard;
  auto* row = new QHBoxLayout(header);
  const int pad = static_cast<int>(Tokens::CardStyle::padding());
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(12);
  summary_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
  row->addWidget(summary_);
  row->addStretch();
  sized_ = cardLabel({}, Tokens::Typography::subheadline(), true);
  row->addWidget(sized_);
  rescan_ = new QPushButton(QString::fromStdString(uiText("Rescan")));  // Space per project: look again
  row->addWidget(rescan_);
  column->addWidget(header);

  auto* spinner = new QProgressBar;
  // A range of 0 to 0 makes Qt show a moving busy bar, as there is no known end to count towards.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumWidth(120);
  auto* lookingText = cardLabel(uiText("Looking for projects\u2026"), Tokens::Typography::subheadline(), true);
  lookingText->setAlignment(Qt::AlignCenter);
  looking_ = glanceCentred(spinner, lookingText);
  column->addWidget(looking_, 1);

  auto* emptyTitle = new CenteredIconLabel("hammer", QString::fromStdString(uiText("No project folders found")));
  emptyTitle->setFont(Tokens::Typography::title3Semibold());
  emptyTitle->setScheme(desktopColorScheme());
  auto* emptyNote =
      cardLabel(uiText("Projects in ~/Developer, ~/Projects, ~/Code and the other usual folders show here."),
                Tokens::Typography::body(), true);
  emptyNote->setWordWrap(true);
  emptyNote->setAlignment(Qt::AlignCenter);
  empty_ = glanceCentred(emptyTitle, emptyNote);
  column->addWidget(empty_, 1);

  table_ = new QTableWidget;
  table_->setObjectName(QStringLiteral("projectGlanceTable"));
  table_->setColumnCount(5);
  table_->setHorizontalHeaderLabels({QString::fromStdString(uiText("Project")),
                                     QString::fromStdString(uiText("Language")),
                                     QString::fromStdString(uiText("Version")), QString::fromStdString(uiText("Size")),
                                     QString::fromStdString(uiText("Last worked"))});
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(43);
  table_->horizontalHeader()->setFixedHeight(30);
  // The figures take what their texts need and the project's name the rest,
  // so a narrow window still shows the names.
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int figure = 1; figure < 5; ++figure)
    table_->horizontalHeader()->setSectionResizeMode(figure, QHeaderView::ResizeToContents);
  table_->setAlternatingRowColors(true);
  // The table is for reading only: no selection, no editing and no keyboard focus.
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setShowGrid(false);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styleProjectsTable(*table_);
  column->addWidget(table_, 1);

  // scan() itself ignores a click while a scan is running, so the button needs no guard of its
  // own.
  if (model_) {
    connect(rescan_, &QPushButton::clicked, model_.get(), &ProjectGlanceModel::scan);
    connect(model_.get(), &ProjectGlanceModel::changed, this, &ProjectGlanceView::refresh);
  }
  // Draws what the model already holds, since changed() may not come again for a scan that
  // finished earlier.
  refresh();
}

// Runs on each changed(), so several times during a scan as projects come in, and also when the
// other half is picked. It rebuilds the rows from the model each time and keeps nothing between
// calls but the widgets.
void ProjectGlanceView::refresh() {
  if (!model_) return;
  // Read once, so each relative time in this drawing is measured from the same moment.
  const core::Date now = now_();
  const auto& projects = model_->projects();
  summary_->setText(QString::fromStdString(summary(projects)));
  sized_->setText(model_->scannedAt()
                      ? QString::fromStdString(uiText("Sized %@", HistoryDates::relative(*model_->scannedAt(), now)))
                      : QString());
  sized_->setVisible(model_->scannedAt().has_value());
  // Stays off after a cancel too, until the old scan has really ended, because the model still
  // counts as scanning until then.
  rescan_->setEnabled(!model_->isScanning());
  // With a model, exactly one of the three shows: the spinner for an empty list during a scan, the
  // note for an empty list without one, and the table as soon as there is a project.
  looking_->setVisible(projects.empty() && model_->isScanning());
  empty_->setVisible(projects.empty() && !model_->isScanning());
  table_->setVisible(!projects.empty());
  if (projects.empty()) return;

  static const std::string workedHelp = uiText(
      "The newest of its last commit, its last `git status`, and the files at the top of its folder. An edit "
      "deep inside with no git involved doesn't show, and an editor running `git status` by itself does.");
  table_->clearContents();
  // The row count is set before the loop, which runs over it and indexes projects with the same
  // number.
  table_->setRowCount(static_cast<int>(projects.size()));
  for (int row = 0; row < table_->rowCount(); ++row) {
    const auto& project = projects[static_cast<std::size_t>(row)];
    auto* cell = new QWidget;
    auto* lines = new QVBoxLayout(cell);
    lines->setContentsMargins(6, 2, 6, 2);
    lines->setSpacing(2);
    // The name is cut at its end, the path below in its middle so that the folder's own name stays
    // readable.
    lines->addWidget(new ElidedLine(project.name, Tokens::Typography::headline(), false, Qt::ElideRight));
    lines->addWidget(new ElidedLine(core::Formatters::displayPath(project.root, home_),
                                         Tokens::Typography::subheadline(), true, Qt::ElideMiddle));
    table_->setCellWidget(row, 0, cell);

    std::vector<std::string> languages;
    for (auto language : project.languages) languages.push_back(core::title(language));
    // Only the first language fits the column; the tip lists them all. A project with TypeScript
    // and Python shows the one that comes first in its list.
    table_->setItem(
        row, 1,
        glanceItem(languages.empty() ? "\u2013" : languages.front(), languages.empty(),
                   languages.empty() ? uiText("No marker file says") : core::Formatters::andList(languages)));
    table_->setItem(row, 2,
                    glanceItem(versionText(project), !project.runtime,
                               project.runtime ? uiText("What %@ asks for, not what's installed", project.runtime->file)
                                               : std::string()));
    // A missing size is an ellipsis while a scan may still bring it and a dash once no scan is
    // running.
    std::string size =
        project.sizeBytes ? core::Formatters::bytes(*project.sizeBytes) : (model_->isScanning() ? "\u2026" : "\u2013");
    auto* sizeItem = glanceItem(size, !project.sizeBytes);
    sizeItem->setFont(cardDigitsFont(Tokens::Typography::body()));
    sizeItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(row, 3, sizeItem);
    auto* worked =
        glanceItem(project.lastWorked ? HistoryDates::relative(*project.lastWorked, now) : "\u2013", true, workedHelp);
    worked->setFont(Tokens::Typography::subheadline());
    table_->setItem(row, 4, worked);
  }
}

// The model decides whether a scan is due, so showing the view again after a finished scan costs
// nothing.
void ProjectGlanceView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (model_) model_->scanIfNeeded();
}

// Stops the disk work when nobody is looking. The model notes the cancel and can scan again at the
// next show.
void ProjectGlanceView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (model_) model_->cancelScan();
}

// The picker's tabs and the stacked pages share their indexes, 0 for the glance and 1 for build
// folders, so both must be added in the same order.
ProjectFoldersView::ProjectFoldersView(std::shared_ptr<ProjectGlanceModel> glance,
                                       std::shared_ptr<ProjectSpaceModel> space, std::string home, QWidget* parent)
    : QWidget(parent), glance_(std::move(glance)) {
  setObjectName(QStringLiteral("projectFoldersView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  picker_ = new QTabBar;
  picker_->setExpanding(false);
  picker_->setDrawBase(false);
  // Projects → Folders: each project's language, version, size.
  picker_->addTab(QString::fromStdString(uiText("At a Glance")));
  // Projects → Folders: each project's rebuildable folders.
  picker_->addTab(QString::fromStdString(uiText("Build Folders")));
  picker_->setAccessibleName(QString::fromStdString(uiText("Show")));
  column->addWidget(picker_, 0, Qt::AlignLeft);
  halves_ = new QStackedWidget;
  // home is copied here because the space view below takes the original by move.
  glanceView_ = new ProjectGlanceView(glance_, home);
  halves_->addWidget(glanceView_);
  if (space) {
    spaceView_ = new ProjectSpaceView(std::move(space), std::move(home));
    halves_->addWidget(spaceView_);
  } else {
    // An empty page keeps index 1 valid when there is no space model.
    halves_->addWidget(new QWidget);
  }
  column->addWidget(halves_, 1);
  // Connected after the tabs are added, because QTabBar reports a current tab as soon as it gets
  // its first one. That report would reset a choice of build folders already held in the model.
  connect(picker_, &QTabBar::currentChanged, this, [this](int index) {
    if (glance_) glance_->setShowsBuildFolders(index == 1);
  });
  if (glance_) connect(glance_.get(), &ProjectGlanceModel::changed, this, &ProjectFoldersView::follow);
  // Brings the picker and the page in line with the choice the model already holds.
  follow();
}

// The model's choice is the one that counts; this copies it to the picker and the page. It also
// runs for changes that have nothing to do with the choice, and then leaves things as they are.
void ProjectFoldersView::follow() {
  const int index = glance_ && glance_->showsBuildFolders() ? 1 : 0;
  if (picker_->currentIndex() != index) {
    // Without the blocker, moving the picker from here would report back to the model as if the
    // user had clicked.
    const QSignalBlocker quiet(picker_);
    picker_->setCurrentIndex(index);
  }
  halves_->setCurrentIndex(index);
}

}  // namespace ombrelith::ui
