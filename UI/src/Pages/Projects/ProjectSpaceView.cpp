/*
 * Shows the rebuildable folders found in each project with their sizes, and passes requests to
 * move them to the Trash on to the shared model. The model's changed signal runs refresh, which
 * writes the header, adds or drops the Docker card, picks one of four content areas and builds the
 * rows anew. User actions travel the other way as calls on the model; once its confirmation step
 * has something pending, a box opens here. Showing the view starts a scan while the model is still
 * idle. The text helpers work on plain data, so they need no widget.
 */
#include "UI/Pages/Projects/ProjectSpaceView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/DockerDiskCard.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ToastView.h"
#include "UI/Shared/Storage/StorageTrashConfirmation.h"

namespace ombrelith::ui {

namespace {

using ArtifactKind = storage::ProjectArtifact::Kind;

// The list's plate: the card's colour and corners behind its rows.
class SpaceListPlate final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

// One build folder's row: shaded every other row; its context menu shows the
// folder in the file manager or asks to move it to the Trash.
class ArtifactRowWidget final : public QWidget {
 public:
  // Both callbacks are called without a check, so the caller must pass callable ones; an empty
  // std::function would throw when called.
  ArtifactRowWidget(bool shaded, std::function<void()> reveal, std::function<void()> trash)
      : shaded_(shaded), reveal_(std::move(reveal)), trash_(std::move(trash)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // An unshaded row paints nothing, which leaves the plate behind it visible.
    if (!shaded_) return;
    QPainter painter(this);
    painter.fillRect(rect(), Tokens::Colors::quaternaryFill(desktopColorScheme()));
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    QMenu menu(this);
    menu.addAction(QString::fromStdString(uiText("Show in Files")), this, [this] { reveal_(); });
    menu.addAction(QString::fromStdString(uiText("Move to Trash\u2026")), this, [this] { trash_(); });
    menu.exec(event->globalPos());
  }

 private:
  bool shaded_;
  std::function<void()> reveal_;
  std::function<void()> trash_;
};

// Starts from an ordinary card label and changes a copy of its palette, which takes effect only
// once setPalette hands it back. The colour is read here, from the scheme and contrast setting in
// force when the label is made.
QLabel* strainLabel(const std::string& text, const QFont& font) {
  auto* label = cardLabel(text, font, false);
  auto palette = label->palette();
  const QColor color = Tokens::Colors::strain(desktopColorScheme(), AccessibilitySettings::shared().contrast());
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label->setPalette(palette);
  return label;
}

// The equal stretches above and below centre the group vertically, and AlignHCenter keeps each
// widget at its own width instead of the full column. The layout gives the widgets to the box, so
// they are deleted with it.
QWidget* centredColumn(std::initializer_list<QWidget*> widgets) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setSpacing(12);
  column->addStretch();
  for (auto* widget : widgets) column->addWidget(widget, 0, Qt::AlignHCenter);
  column->addStretch();
  return box;
}

}  // namespace

// Sums the sizes before formatting, so rounding happens once: projects of 300 and 200 bytes are
// formatted as 500. With no projects there is nothing to add up, and the plain title stands in.
std::string ProjectSpaceView::summary(const std::vector<storage::ProjectSpace>& spaces) {
  if (spaces.empty()) return uiText("Space per project");  // Projects tab: the Space view's title
  std::uint64_t total = 0;
  for (const auto& space : spaces) total += space.totalSize();
  const auto size = core::Formatters::bytes(total);
  // One project is named rather than counted, since the counted text would read "1 projects".
  if (spaces.size() == 1)
    // Space per project: total size, one project's name.
    return uiText("%@ of build folders in %@", size, spaces.front().name);
  // Space per project: total size, how many projects.
  return uiText("%@ of build folders in %lld projects", size, static_cast<std::int64_t>(spaces.size()));
}

// Adds up only the projects the model's own rule calls untouched at the given time. The result is
// empty when no project qualifies and also when those that do hold 0 bytes; refresh then hides
// both the line and the button that trashes them.
std::optional<std::string> ProjectSpaceView::untouchedSummary(const std::vector<storage::ProjectSpace>& spaces,
                                                              core::Date now) {
  std::uint64_t total = 0;
  for (const auto& space : spaces)
    if (ProjectSpaceModel::isUntouched(space, now)) total += space.totalSize();
  if (total == 0) return std::nullopt;
  // Space per project: size of the stale projects' build folders.
  return uiText("%@ in projects untouched for two months", core::Formatters::bytes(total));
}

std::string ProjectSpaceView::progressText(const ProjectSpaceModel::Phase& phase) {
  // Until there is a total to count against, this avoids a line such as "project 0 of 0".
  if (phase.total < 1) return uiText("Looking for projects\u2026");
  // Space per project: progress.
  return uiText("Sizing project %lld of %lld\u2026", static_cast<std::int64_t>(phase.done),
                static_cast<std::int64_t>(phase.total));
}

// Several kinds share a symbol. The switch has no default on purpose of the enum's shape: a
// compiler that warns about unhandled enumerators can then point here when a kind is added.
std::string_view ProjectSpaceView::symbolName(ArtifactKind kind) {
  switch (kind) {
    case ArtifactKind::nodeModules:
    case ArtifactKind::pods:
      return "shippingbox";
    case ArtifactKind::frameworkCache:
    case ArtifactKind::zigCache:
      return "bolt.horizontal";
    case ArtifactKind::swiftBuild:
      return "swift";
    case ArtifactKind::rustTarget:
    case ArtifactKind::mavenTarget:
    case ArtifactKind::gradleBuild:
    case ArtifactKind::derivedData:
    case ArtifactKind::cmakeBuild:
      return "hammer";
    case ArtifactKind::gradleCache:
    case ArtifactKind::pythonCaches:
    case ArtifactKind::elixirBuild:
      return "archivebox";
    case ArtifactKind::pythonEnvironment:
      return "cube";
    case ArtifactKind::dartTool:
      return "wrench.and.screwdriver";
    case ArtifactKind::terraform:
      return "server.rack";
  }
  // Reached only by a value that matches none of the cases above; without it such a value would
  // run off the end of the function.
  return "hammer";
}

std::string ProjectSpaceView::location(const storage::ProjectArtifact& artifact, const storage::ProjectSpace& space,
                                       const std::string& home) {
  // The slash keeps a neighbour with the same beginning from matching: with the root /src/app, the
  // path /src/app/target lies inside, while /src/app2/target doesn't and gets its full display
  // path.
  if (artifact.path.starts_with(space.root + "/")) return artifact.relativePath(space.root);
  return core::Formatters::displayPath(artifact.path, home);
}

// Creates every widget first, then connects the model, then calls refresh, because refresh writes
// through the pointers set here. The clock gets its default in the initialiser list for the same
// reason: refresh reads it straight away.
ProjectSpaceView::ProjectSpaceView(std::shared_ptr<ProjectSpaceModel> model, std::string home, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      home_(std::move(home)),
      now_([] { return core::ReferenceClock::now(); }) {
  setObjectName(QStringLiteral("projectSpaceView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));

  // The header card: the summary with the filter and Rescan, then the
  // untouched total with its button and when the folders were sized.
  auto* header = new ProjectsTabHeaderCard;
  auto* rows = new QVBoxLayout(header);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  rows->setContentsMargins(pad, pad, pad, pad);
  rows->setSpacing(12);
  auto* first = new QHBoxLayout;
  first->setSpacing(12);
  // Starts blank, like the other header texts; refresh fills it in.
  summary_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
  first->addWidget(summary_);
  first->addStretch();
  filter_ = new QTabBar;
  filter_->setObjectName(QStringLiteral("projectSpaceFilter"));
  filter_->setExpanding(false);
  filter_->setDrawBase(false);
  // Space per project: every project; projects with no work in two months.
  filter_->addTab(QString::fromStdString(uiText("All")));
  // The order of the tabs carries meaning: index 1 stands for the untouched filter both in the
  // currentChanged handler and in refresh, so a tab added before it would break both.
  filter_->addTab(QString::fromStdString(uiText("Untouched")));
  // Space per project: all projects, or only untouched ones.
  filter_->setAccessibleName(QString::fromStdString(uiText("Show")));
  filter_->setToolTip(plainToolTip(uiText("Untouched: no commit, no `git status`, no new file in two months")));
  first->addWidget(filter_, 0, Qt::AlignVCenter);
  rescan_ = new QPushButton(QString::fromStdString(uiText("Rescan")));  // Space per project: look again
  first->addWidget(rescan_, 0, Qt::AlignVCenter);
  rows->addLayout(first);

  auto* second = new QHBoxLayout;
  second->setSpacing(12);
  untouched_ = strainLabel({}, Tokens::Typography::subheadline());
  second->addWidget(untouched_);
  // Moves every untouched project's build folders to the Trash, after a confirmation.
  trashUntouched_ = new QPushButton(QString::fromStdString(uiText("Move Untouched to Trash\u2026")));
  trashUntouched_->setFont(Tokens::Typography::subheadline());
  second->addWidget(trashUntouched_);
  second->addStretch();
  sized_ = cardLabel({}, Tokens::Typography::subheadline(), false);
  setProjectsTertiary(*sized_);
  second->addWidget(sized_);
  rows->addLayout(second);
  column->addWidget(header);

  // An empty layout that holds the Docker card's place between header and content. The card can
  // come and go later without refresh having to work out an index in the main column.
  dockerSlot_ = new QVBoxLayout;
  dockerSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(dockerSlot_);

  auto* spinner = new QProgressBar;
  // Equal limits of 0 make Qt draw a busy indicator without a percentage; the count is told by the
  // text below it.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumWidth(120);
  progressText_ = cardLabel({}, cardDigitsFont(Tokens::Typography::subheadline()), true);
  progress_ = centredColumn({spinner, progressText_});
  // This area, the two empty states and the list all have stretch 1, but refresh leaves only one
  // of them visible, and that one gets the remaining height.
  column->addWidget(progress_, 1);

  auto* emptyNote = cardLabel(
      uiText("Projects in ~/Developer, ~/Projects, ~/Code and the other usual folders show here with the folders "
             "their tools rebuild: node_modules, .build, target, a Python environment."),
      Tokens::Typography::body(), true);
  empty_ = projectsTabEmptyState("folder.badge.gearshape", uiText("No project build folders"), emptyNote);
  column->addWidget(empty_, 1);
  auto* untouchedNote =
      cardLabel(uiText("Projects with no commit, no `git status` and no new file in two months show here."),
                Tokens::Typography::body(), true);
  // A separate empty state for the filter: here projects may well have been found, just none that
  // counts as untouched, so the general note would mislead.
  emptyUntouched_ =
      projectsTabEmptyState("folder.badge.gearshape", uiText("Every project has been worked on lately"), untouchedNote);
  column->addWidget(emptyUntouched_, 1);

  // The list scrolls inside the view, so the toast stays at its bottom edge.
  auto* scroll = new QScrollArea;
  // Lets the list follow the viewport's width. The horizontal scroll bar is off, so long paths
  // have to shorten themselves, which the ElidedLine widgets in the rows do.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new SpaceListPlate;
  list_->setObjectName(QStringLiteral("projectSpaceList"));
  // This layout stays for the life of the list; rebuildList replaces only what is in it.
  listColumn_ = new QVBoxLayout(list_);
  listColumn_->setContentsMargins(0, 6, 0, 6);
  listColumn_->setSpacing(0);
  scroll->setWidget(list_);
  scroll->viewport()->setAutoFillBackground(false);
  listArea_ = scroll;
  column->addWidget(listArea_, 1);

  // Belongs to the view but to no layout, and is created after the list, so it floats above the
  // list without taking space from it.
  toast_ = new ToastView(this);

  // Without a model nothing is connected and the buttons have no effect; refresh, showEvent and
  // showTrashBox check for the same case.
  if (model_) {
    connect(rescan_, &QPushButton::clicked, model_.get(), &ProjectSpaceModel::scan);
    connect(filter_, &QTabBar::currentChanged, this, [this](int index) { model_->setStaleOnly(index == 1); });
    // Reads the clock at the moment of the click, so the model judges "untouched" by the current
    // time and not by that of the last refresh.
    connect(trashUntouched_, &QPushButton::clicked, this, [this] { model_->trashUntouched(now_()); });
    // With the view as receiver, Qt drops the connection when the view is destroyed, even if the
    // shared model lives on.
    connect(model_.get(), &ProjectSpaceModel::changed, this, &ProjectSpaceView::refresh);
    connect(model_.get(), &ProjectSpaceModel::toastChanged, this, [this] { toast_->setText(model_->toast()); });
    connect(&model_->trashStep(), &StorageTrashConfirmation::pendingChanged, this, &ProjectSpaceView::showTrashBox);
    // A toast set before this view existed sends it no signal, so the current text is fetched
    // once.
    toast_->setText(model_->toast());
  }
  refresh();
}

// The function must be callable: with a model present, refresh calls it at once to work out dates
// and untouched projects again.
void ProjectSpaceView::setClock(std::function<core::Date()> now) {
  now_ = std::move(now);
  refresh();
}

void ProjectSpaceView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the idle phase starts a scan, so showing the view during a running scan doesn't start a
  // second one.
  if (model_ && model_->phase() == ProjectSpaceModel::Phase::idle()) model_->scan();
}

void ProjectSpaceView::showTrashBox() {
  // The signal says only that the pending state changed, so this checks that something is in fact
  // pending. The trashBox_ test keeps a second box from opening over the first.
  if (!model_ || !model_->trashStep().pending() || trashBox_) return;
  trashBox_ = openTrashConfirmationBox(model_->trashStep(), model_->trasher(), *this);
  // Clearing the pointer when the box is gone lets the next request open a new one; left set, it
  // would block every later confirmation.
  if (trashBox_) connect(trashBox_, &QObject::destroyed, this, [this] { trashBox_ = nullptr; });
}

// Derives the whole display from the model on each call and keeps no partial changes, so it can be
// run at any time and after any signal.
void ProjectSpaceView::refresh() {
  if (!model_) return;
  // One reading serves the header, the filter and the rows, so a project near the two-month limit
  // is judged against the same time in all of them.
  const core::Date now = now_();
  const auto& spaces = model_->spaces();
  const auto& phase = model_->phase();
  const bool scanning = phase.isScanning();

  summary_->setText(QString::fromStdString(summary(spaces)));
  if (filter_->currentIndex() != (model_->staleOnly() ? 1 : 0)) {
    // The model already holds this value. Without the blocker, setCurrentIndex would emit
    // currentChanged and send it back to the model in the middle of a refresh.
    const QSignalBlocker quiet(filter_);
    filter_->setCurrentIndex(model_->staleOnly() ? 1 : 0);
  }
  rescan_->setEnabled(!scanning);
  // Computed from all projects, not from the filtered ones, so switching tabs leaves this total
  // alone.
  const auto untouched = untouchedSummary(spaces, now);
  untouched_->setText(untouched ? QString::fromStdString(*untouched) : QString());
  untouched_->setVisible(untouched.has_value());
  trashUntouched_->setVisible(untouched.has_value());
  trashUntouched_->setEnabled(!scanning);
  const auto& scannedAt = model_->scannedAt();
  // Space per project: when the folders were last sized, e.g. Sized 2 hours ago.
  sized_->setText(scannedAt ? QString::fromStdString(uiText("Sized %@", HistoryDates::relative(*scannedAt, now)))
                            : QString());
  sized_->setVisible(scannedAt.has_value());

  const auto& usage = model_->docker();
  // A missing reading and a total of 0 bytes are treated alike: no card. An existing card is
  // updated in place rather than made again.
  if (usage && usage->totalBytes() > 0) {
    if (docker_) {
      docker_->setUsage(*usage);
    } else {
      docker_ = new DockerDiskCard(*usage);
      dockerSlot_->addWidget(docker_);
    }
  } else if (docker_) {
    // deleteLater waits for the event loop, so the card is hidden first to vanish now. Resetting
    // the pointer makes the next reading build a new card instead of using the dying one.
    docker_->hide();
    docker_->deleteLater();
    docker_ = nullptr;
  }

  const auto shown = model_->shownSpaces(now);
  // Progress shows only while there is nothing else to show; a rescan that still has earlier
  // projects keeps its list. The last case also covers the filter: with three projects, all
  // recently used, spaces has three entries but shown has none, and emptyUntouched_ appears.
  if (scanning && spaces.empty())
    content_ = Content::progress;
  else if (!shown.empty())
    content_ = Content::list;
  else
    content_ = Content::empty;
  progressText_->setText(QString::fromStdString(progressText(phase)));
  progress_->setVisible(content_ == Content::progress);
  empty_->setVisible(content_ == Content::empty && !model_->staleOnly());
  emptyUntouched_->setVisible(content_ == Content::empty && model_->staleOnly());
  listArea_->setVisible(content_ == Content::list);
  // When another area is visible an empty vector goes in, which clears the rows instead of keeping
  // outdated ones in the hidden list.
  rebuildList(content_ == Content::list ? shown : std::vector<storage::ProjectSpace>{}, now);
}

void ProjectSpaceView::rebuildList(const std::vector<storage::ProjectSpace>& shown, core::Date now) {
  // Painting is held back until the rows are complete, so the half-built list never shows.
  list_->setUpdatesEnabled(false);
  discardLayoutItems(*listColumn_);
  const auto headline = Tokens::Typography::headline();
  const auto subheadline = Tokens::Typography::subheadline();
  // Runs on across projects, as it flips per folder and isn't reset per header. A first project
  // with three folders is drawn plain, shaded, plain, and the next project then begins with a
  // shaded row.
  bool shaded = false;
  for (const auto& space : shown) {
    // The project's section header: name, folder, last work, total size.
    auto* head = new QWidget;
    auto* line = new QHBoxLayout(head);
    line->setContentsMargins(12, 10, 12, 4);
    line->setSpacing(12);
    auto* name = cardLabel(space.name, headline, false);
    line->addWidget(name, 0, Qt::AlignBaseline);
    // Takes the spare width of the line and is cut in the middle, which keeps the beginning and
    // the last folder of the path readable.
    auto* root = new ElidedLine(core::Formatters::displayPath(space.root, home_), subheadline, true, Qt::ElideMiddle);
    line->addWidget(root, 1, Qt::AlignBaseline);
    QString worked;
    // Without a known date the label is left out, and worked stays empty so that the accessible
    // name skips it too.
    if (space.lastTouched) {
      // Space per project: e.g. Last worked on 3 months ago.
      const auto text = uiText("Last worked on %@", HistoryDates::relative(*space.lastTouched, now));
      QLabel* label = nullptr;
      if (ProjectSpaceModel::isUntouched(space, now)) {
        label = strainLabel(text, subheadline);
      } else {
        label = cardLabel(text, subheadline, false);
        setProjectsTertiary(*label);
      }
      worked = label->text();
      line->addWidget(label, 0, Qt::AlignBaseline);
    }
    auto* total = cardLabel(core::Formatters::bytes(space.totalSize()), cardDigitsFont(headline), false);
    line->addWidget(total, 0, Qt::AlignBaseline);
    // Gives screen readers the header as one phrase, using the full display path even where the
    // visible line is shortened.
    QStringList parts{name->text(), QString::fromStdString(core::Formatters::displayPath(space.root, home_))};
    if (!worked.isEmpty()) parts << worked;
    parts << total->text();
    head->setAccessibleName(parts.join(QStringLiteral(", ")));
    listColumn_->addWidget(head);
    for (const auto& artifact : space.artifacts) {
      listColumn_->addWidget(artifactRow(artifact, space, shaded));
      shaded = !shaded;
    }
  }
  // Soaks up spare height, so a short list stays at the top instead of spreading out.
  listColumn_->addStretch();
  list_->setUpdatesEnabled(true);
}

QWidget* ProjectSpaceView::artifactRow(const storage::ProjectArtifact& artifact, const storage::ProjectSpace& space,
                                       bool shaded) {
  std::weak_ptr<ProjectSpaceModel> weak = model_;
  // Holds copies of the folder and its project, because a later scan may replace the model's data
  // while the row still exists. The weak pointer keeps a row from prolonging the model's life;
  // once the model is gone, the action does nothing.
  auto trash = [weak, artifact, space] {
    if (auto model = weak.lock()) model->trash(artifact, space);
  };
  auto* row = new ArtifactRowWidget(
      shaded,
      [weak, path = artifact.path] {
        // The message callback captures only the weak model and not the row, so it stays valid if
        // a refresh has removed the row by the time it is called.
        showInFiles(path, [weak](const std::string& text) {
          if (auto model = weak.lock()) model->showToast(text);
        });
      },
      trash);
  const auto note = storage::ProjectArtifact::note(artifact.kind);
  row->setToolTip(plainToolTip(note));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 6, 8, 6);
  line->setSpacing(12);
  auto* symbol = new QLabel;
  // A fixed width lines up the titles whatever the width of the symbol.
  symbol->setFixedWidth(20);
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setPixmap(Symbols::icon(symbolName(artifact.kind)).pixmap(16, 16));
  line->addWidget(symbol);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  const auto title = storage::ProjectArtifact::title(artifact.kind);
  texts->addWidget(cardLabel(title, Tokens::Typography::body(), false));
  const auto where = location(artifact, space, home_);
  texts->addWidget(new ElidedLine(where, Tokens::Typography::subheadlineMonospaced(), true, Qt::ElideMiddle));
  line->addLayout(texts, 1);
  const auto size = core::Formatters::bytes(artifact.size);
  line->addWidget(cardLabel(size, cardDigitsFont(Tokens::Typography::body()), false));
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("trashArtifact"));
  button->setAutoRaise(true);
  button->setIcon(Symbols::icon("trash"));
  const auto help = uiText("Move to Trash\u2026");
  button->setToolTip(plainToolTip(help));
  button->setAccessibleName(QString::fromStdString(help));
  // Uses the same closure as the context menu, so both routes end in the model's trash call.
  connect(button, &QToolButton::clicked, row, trash);
  line->addWidget(button);
  row->setAccessibleName(QString::fromStdString(title + ", " + where + ", " + size));
  row->setAccessibleDescription(QString::fromStdString(note));
  return row;
}

}  // namespace ombrelith::ui
