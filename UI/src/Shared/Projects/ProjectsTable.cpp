/*
 * Shows running projects as a table of seven columns that is brought up to date in place.
 * setProjects compares the new list with the last one, position by position, and rebuilds a cell's
 * widget only where what it shows has changed; text cells keep their item and change only what
 * differs. Rows may hold other projects after an update, so the stop buttons hold a project's id
 * and the menu a copy of the project, not a row number. The scroll bars are off, so the table's
 * fixed height has to follow its row count.
 */
#include "UI/Shared/Projects/ProjectsTable.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectLinks.h"
#include "UI/Shared/Projects/ProjectText.h"
#include "UI/Shared/Projects/RuntimeTag.h"

namespace ombrelith::ui {

namespace {

// The cell's item, made once and then given each new text; its help
// follows the text (none without one).
QTableWidgetItem* setProjectsTableText(QTableWidget& table, int row, int column, const std::string& text,
                                       const QFont& font, Qt::Alignment alignment, const std::string& tip = {}) {
  // Null until the cell is first filled, or again after its row was removed and came back. The
  // table owns the item once it is set.
  auto* item = table.item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    // The editable flag is left out, so a cell can be selected but not typed into.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table.setItem(row, column, item);
  }
  const QString shown = QString::fromStdString(text);
  // Each property is compared before it is set, so an update that brings the same figures causes
  // no change signals and no repaint.
  if (item->text() != shown) item->setText(shown);
  if (item->font() != font) item->setFont(font);
  // Callers name only the horizontal side; vertical centring is added here for all of them.
  const Qt::Alignment align = alignment | Qt::AlignVCenter;
  if (item->textAlignment() != static_cast<int>(align)) item->setTextAlignment(align);
  const QString help = tip.empty() ? QString() : plainToolTip(tip);
  if (item->toolTip() != help) item->setToolTip(help);
  return item;
}

// The servers' commands under the project's name.
std::string projectsCommands(const core::Project& project) {
  // Commands keep the servers' order: "vite" and "rails s" give "vite · rails s", and a project
  // without servers gives an empty line.
  std::string commands;
  for (const auto& server : project.servers) {
    if (!commands.empty()) commands += " \u00b7 ";
    commands += server.command;
  }
  return commands;
}

// Whether the name cell of one would show the other alike.
bool sameNameCell(const core::Project& a, const core::Project& b) {
  // The id counts because the cell shows it as help. Sizes are compared before the loop, which
  // uses a's indexes on b. The same commands in another order count as different, since the joined
  // line would read differently.
  if (a.id != b.id || a.name != b.name || a.servers.size() != b.servers.size()) return false;
  for (std::size_t i = 0; i < a.servers.size(); ++i)
    if (a.servers[i].command != b.servers[i].command) return false;
  return true;
}

// The name over the servers' commands, the folder's path as help.
QWidget* projectsNameCell(const core::Project& project) {
  auto* cell = new QWidget;
  auto* column = new QVBoxLayout(cell);
  column->setContentsMargins(6, 2, 6, 2);
  column->setSpacing(2);
  column->addWidget(new ElidedLine(project.name, Tokens::Typography::headline(), false, Qt::ElideRight));
  // Cut in the middle, so the start of the first command and the end of the last stay readable.
  auto* line = new ElidedLine(projectsCommands(project), Tokens::Typography::subheadline(), true, Qt::ElideMiddle);
  line->setToolTip(plainToolTip(project.id));
  column->addWidget(line);
  cell->setToolTip(plainToolTip(project.id));
  return cell;
}

// Centres the widget only from top to bottom: the stretch after it takes the spare width and holds
// it at the cell's left edge.
QWidget* projectsCentred(QWidget* inner) {
  auto* cell = new QWidget;
  auto* row = new QHBoxLayout(cell);
  row->setContentsMargins(6, 0, 6, 0);
  row->addWidget(inner);
  row->addStretch();
  return cell;
}

}  // namespace

// Needs nothing of ProjectsTable, so it works on any QTableWidget. The colours are fixed for the
// scheme of the moment; after a change of scheme it has to be called again.
void styleProjectsTable(QTableWidget& table) {
  const auto scheme = desktopColorScheme();
  QPalette colours = table.palette();
  const QColor base = Tokens::Colors::cardBackground(scheme);
  colours.setColor(QPalette::Base, base);
  // The stripe is mixed from the card and text colours, so it stands out a little in a light
  // scheme and in a dark one.
  colours.setColor(QPalette::AlternateBase, Tokens::Colors::mix(base, Tokens::Colors::label(scheme), 0.05));
  colours.setColor(QPalette::Text, Tokens::Colors::label(scheme));
  table.setPalette(colours);
  table.setAlternatingRowColors(true);
  table.setShowGrid(false);
  table.setWordWrap(false);
  table.setFocusPolicy(Qt::NoFocus);
  table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

std::pair<int, int> ProjectsTable::heights(int rows) {
  // The first figure is the height of the header and all rows, the second the least the table can
  // do with. A negative count is taken as 0. Few rows can need less than shortestHeight, and then
  // both figures are the same.
  const int most = std::max(0, rows) * rowHeight + chromeHeight;
  return {most, std::min(most, shortestHeight)};
}

ProjectsTable::ProjectsTable(std::function<void(const std::string& text)> tell, QWidget* parent)
    : QTableWidget(parent), tell_(std::move(tell)) {
  setObjectName(QStringLiteral("projectsTable"));
  setColumnCount(7);
  // Column: Node, Python, Ruby… / how long it has been running / working, idle, or barely used.
  setHorizontalHeaderLabels({QString::fromStdString(uiText("Project")), QString::fromStdString(uiText("Runtime")),
                             QString::fromStdString(uiText("Ports")), QString::fromStdString(uiText("Memory")),
                             QString::fromStdString(uiText("Up")), QString::fromStdString(uiText("Activity")),
                             QString()});
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(rowHeight);
  // The header gets what chromeHeight leaves after the frame's top and bottom edges and 2 points
  // to spare. heights counts on this: header, frame and rows together have to fit in its first
  // figure, or the last row would be cut off with no scroll bar to reach it.
  horizontalHeader()->setFixedHeight(chromeHeight - 2 * frameWidth() - 2);
  // Only this column stretches. The six others start at 540 points together, so a table 1000 wide
  // leaves about 460 for the name, and the hinted width of 600 about 60.
  horizontalHeader()->setSectionResizeMode(projectColumn, QHeaderView::Stretch);
  horizontalHeader()->setMinimumSectionSize(60);
  setColumnWidth(runtimeColumn, 80);
  setColumnWidth(portsColumn, 130);
  setColumnWidth(memoryColumn, 80);
  setColumnWidth(upColumn, 70);
  setColumnWidth(activityColumn, 110);
  setColumnWidth(stopColumn, 70);
  setAlternatingRowColors(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWordWrap(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The position is in the viewport's coordinates, so rowAt can take it as it is and only the
  // viewport can map it to the screen. Below the last row rowAt gives -1 and no menu opens.
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const int row = rowAt(at.y());
    if (row < 0 || row >= static_cast<int>(projects_.size())) return;
    if (auto* menu = menuFor(projects_[static_cast<std::size_t>(row)].id)) {
      // Each request builds a new menu as a child of the table; without this they would pile up
      // until the table itself goes.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      // popup returns at once, so the list may be replaced while the menu is still open.
      menu->popup(viewport()->mapToGlobal(at));
    }
  });
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  styleProjectsTable(*this);
  // An empty list runs the whole update once, which gives the table its height before any project
  // is known. With no rows the date is not used.
  setProjects({}, core::Date{});
}

void ProjectsTable::setProjects(const std::vector<core::Project>& projects, core::Date now) {
  // The old list is kept for the comparisons below, while projects_ already holds the new one that
  // the buttons and the menu search.
  const std::vector<core::Project> before = std::exchange(projects_, projects);
  const auto scheme = desktopColorScheme();
  const QColor secondary = Tokens::Colors::secondaryLabel(scheme);
  const QColor strain = Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast());
  const QFont digits = cardDigitsFont(Tokens::Typography::body());
  // Selection belongs to rows, and a row may now hold another project than the one that was
  // picked.
  clearSelection();
  // Shrinking deletes the items and cell widgets of the rows cut off. When such a row returns, its
  // cells are empty, which is why the checks below also look for a missing widget.
  setRowCount(static_cast<int>(projects.size()));
  for (int row = 0; row < rowCount(); ++row) {
    const auto& project = projects[static_cast<std::size_t>(row)];
    const auto index = static_cast<std::size_t>(row);
    // Null for rows beyond the end of the old list, whose cells all have to be made.
    const core::Project* was = index < before.size() ? &before[index] : nullptr;
    // A poll changes figures far more often than projects: a row keeps its
    // cell widgets, the costly part, while what they show stays the same.
    setProjectsTableText(*this, row, projectColumn, {}, Tokens::Typography::body(), Qt::AlignLeft);
    if (!was || !cellWidget(row, projectColumn) || !sameNameCell(*was, project))
      setCellWidget(row, projectColumn, projectsNameCell(project));
    // The tag depends on the runtime alone, so a different project with the same runtime keeps the
    // tag already in the row.
    if (!was || !cellWidget(row, runtimeColumn) || was->runtime() != project.runtime())
      setCellWidget(row, runtimeColumn, projectsCentred(new RuntimeTag(project.runtime())));
    const auto ports = project.ports();
    setProjectsTableText(*this, row, portsColumn, ProjectText::shortPorts(ports, 3),
                         Tokens::Typography::bodyMonospaced(), Qt::AlignLeft, ProjectText::allPorts(ports));
    setProjectsTableText(*this, row, memoryColumn, core::Formatters::memory(project.memoryBytes()), digits,
                         Qt::AlignRight);
    // A start in the future (a clock change) reads as 0; the distant past of
    // a project without servers stays within what a duration holds.
    const double upSeconds = std::clamp((now - project.startedAt()).count(), 0.0, 1e9);
    // A start 90 seconds ago stays 90, one 30 seconds ahead comes out as -30 and becomes 0, and
    // anything beyond 1e9 seconds, about 31.7 years, stops there.
    const auto up = std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(upSeconds));
    setProjectsTableText(*this, row, upColumn, core::Formatters::duration(up), digits, Qt::AlignRight);
    const auto activity = project.activity();
    auto* activityItem =
        setProjectsTableText(*this, row, activityColumn, activity.title(), Tokens::Typography::body(), Qt::AlignLeft);
    const QColor& ink = std::holds_alternative<core::ProjectActivity::BarelyUsed>(activity.value) ? strain : secondary;
    // The style is checked as well as the colour: an item never given a brush reports black with
    // no pattern, so a black ink would otherwise look as if it were already set.
    if (activityItem->foreground().color() != ink || activityItem->foreground().style() != Qt::SolidPattern)
      activityItem->setForeground(ink);
    // The button depends on nothing but the id, so changed figures or a changed name leave it in
    // place and a click is not lost to a rebuild.
    if (!was || !cellWidget(row, stopColumn) || was->id != project.id) {
      // Stops it, after a confirmation.
      auto* stop = new QPushButton(QString::fromStdString(uiText("Stop\u2026")));
      stop->setObjectName(QStringLiteral("stopProject"));
      // The project is looked up at the click, so the handler gets its latest figures, and a
      // project that has left the list is passed over.
      connect(stop, &QPushButton::clicked, this, [this, id = project.id] {
        for (const auto& p : projects_)
          if (p.id == id && onStop_) onStop_(p);
      });
      setCellWidget(row, stopColumn, projectsCentred(stop));
    }
  }
  // least is the smaller of most and a limit, so the table takes most, its full height.
  const auto [most, least] = heights(rowCount());
  setFixedHeight(std::max(least, most));
  updateGeometry();
}

QSize ProjectsTable::sizeHint() const { return {600, heights(rowCount()).first}; }

// Gives null when the project has left the list, which the caller has to check. The menu is a
// child of the table, but the caller decides when it opens and goes.
QMenu* ProjectsTable::menuFor(const std::string& projectID) {
  const auto found = std::ranges::find(projects_, projectID, &core::Project::id);
  if (found == projects_.end()) return nullptr;
  // A copy, as the actions may run after setProjects has replaced the list that found points into.
  const core::Project project = *found;
  const ProjectLinks links(project);
  auto* menu = new QMenu(this);
  for (const auto& url : links.urls()) {
    // Menu item: a local address like localhost:3000.
    menu->addAction(QString::fromStdString(uiText("Open %@ in Browser", ProjectLinks::address(url).toStdString())),
                    [url] { ProjectLinks::open(url); });
  }
  // One address gives a single copy entry and several give a submenu with an entry for each. With
  // none, both are left out, and so is the separator.
  if (links.urls().size() == 1) {
    const QUrl url = links.urls().front();
    menu->addAction(QString::fromStdString(uiText("Copy URL")), [url] { ProjectLinks::copy(url); });
  } else if (links.urls().size() > 1) {
    auto* copies = menu->addMenu(QString::fromStdString(uiText("Copy URL")));
    for (const auto& url : links.urls()) copies->addAction(url.toString(), [url] { ProjectLinks::copy(url); });
  }
  if (!links.urls().empty()) menu->addSeparator();
  const QUrl folder = links.folder();
  menu->addAction(QString::fromStdString(uiText("Show in Files")),
                  [this, folder] { ProjectLinks::showInFiles(folder, tell_); });
  menu->addAction(QString::fromStdString(uiText("Open in Terminal")),
                  [folder] { ProjectLinks::openInTerminal(folder); });
  menu->addSeparator();
  // Unlike the button, this passes on the project as it was when the menu was built.
  menu->addAction(QString::fromStdString(uiText("Stop\u2026")), [this, project] {
    if (onStop_) onStop_(project);
  });
  return menu;
}

}  // namespace ombrelith::ui
