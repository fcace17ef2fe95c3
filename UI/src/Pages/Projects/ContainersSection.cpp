/*
 * Shows Docker containers in a table grouped by compose project, under a notice line and a header
 * with counts and a checkbox. The constructor builds the fixed widgets once and connects them to
 * ContainersModel; from then on the model's changed signal leads to refresh, which sets texts and
 * visibility and rebuilds the rows from nothing. Clicks go the other way, into the model's
 * confirmRestart and confirmStop, and a pending restart comes back through presentRestart as a
 * box. Show and hide events tell the model, through setCounted, whether this section is on screen.
 */
#include "UI/Pages/Projects/ContainersSection.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Projects/RowSizedTable.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/StatusDotLabel.h"
#include "UI/Pages/Projects/ContainersModel.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ToastView.h"

namespace ombrelith::ui {

namespace {

// The order has to match the header labels, and the count the number passed to setColumnCount, in
// the constructor below.
enum ContainerTableColumn { containerNameColumn, containerImageColumn, containerStateColumn, containerPortsColumn, containerCpuColumn, containerMemoryColumn, containerActionsColumn };

// The path with the home folder as "~".
std::string containerFolderText(const std::string& path) {
  // With a home of /home/me, /home/me/app becomes ~/app, while /home/me2/app stays whole because
  // the comparison includes the slash. An empty home is ruled out first, as otherwise every
  // absolute path would match the lone slash and gain a "~".
  const std::string home = QDir::homePath().toStdString();
  if (!home.empty() && (path == home || path.starts_with(home + "/"))) return "~" + path.substr(home.size());
  return path;
}

void setContainerCellSecondary(QTreeWidgetItem& item, int column, ColorScheme scheme) {
  item.setForeground(column, Tokens::Colors::secondaryLabel(scheme));
}

}  // namespace

// Every state other than running, paused and restarting falls through to grey. That grey is the
// secondary label colour with its alpha replaced: 0.6 at increased contrast, so that the dot stays
// visible, and 0.35 otherwise.
QColor containerStateColor(docker::Container::State state, ColorScheme scheme, Contrast contrast) {
  using S = docker::Container::State;
  if (state == S::running) return Tokens::Colors::system(SystemColor::green, scheme);
  if (state == S::paused || state == S::restarting) return Tokens::Colors::system(SystemColor::yellow, scheme);
  QColor grey = Tokens::Colors::secondaryLabel(scheme);
  grey.setAlphaF(contrast == Contrast::increased ? 0.6 : 0.35);
  return grey;
}

ContainersSection::ContainersSection(ContainersModel& model, ConfirmedAction& confirmedAction, QWidget* parent)
    : QWidget(parent), model_(model), confirmedAction_(confirmedAction) {
  setObjectName(QStringLiteral("containersSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  const auto scheme = desktopColorScheme();

  // Created without a parent; adding it to the column further down makes the section its owner.
  // The same goes for the header and the table.
  noticeRow_ = new QWidget;
  auto* noticeLine = new QHBoxLayout(noticeRow_);
  const int inset = static_cast<int>(Tokens::Spacing::cardPadding());
  noticeLine->setContentsMargins(inset, 0, inset, 0);
  noticeLine->setSpacing(6);
  auto* box = new RowSymbol("shippingbox", Tokens::Colors::secondaryLabel(scheme));
  box->setScheme(scheme);
  noticeLine->addWidget(box);
  notice_ = cardLabel({}, Tokens::Typography::subheadline(), true);
  notice_->setWordWrap(true);
  noticeLine->addWidget(notice_, 1);
  column->addWidget(noticeRow_);

  header_ = new QWidget;
  auto* headerLine = new QHBoxLayout(header_);
  headerLine->setContentsMargins(0, 0, 0, 0);
  headerLine->setSpacing(12);
  auto* symbol = new RowSymbol("shippingbox", Tokens::Colors::accent(scheme));
  symbol->setScheme(scheme);
  headerLine->addWidget(symbol);
  headerLabel_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
  // Wraps on a narrow page rather than widening it.
  headerLabel_->setWordWrap(true);
  headerLine->addWidget(headerLabel_, 1);
  // Shows stopped containers too.
  showStopped_ = new QCheckBox(QString::fromStdString(uiText("Show Stopped")));
  headerLine->addWidget(showStopped_);
  column->addWidget(header_);

  table_ = new RowSizedTable<QTreeWidget>;
  // Headings ask for 40 points and container rows for 43. With uniform heights Qt would measure
  // one row and use its height for all of them.
  table_->setUniformRowHeights(false);
  table_->setObjectName(QStringLiteral("containersTable"));
  table_->setColumnCount(7);
  // Column: the container's Docker image / a connection, container or startup item's state.
  table_->setHeaderLabels({QString::fromStdString(uiText("Container")), QString::fromStdString(uiText("Image")),
                           QString::fromStdString(uiText("State")), QString::fromStdString(uiText("Ports")),
                           QString::fromStdString(uiText("CPU")), QString::fromStdString(uiText("Memory")),
                           QString()});
  // Headings and containers are all top-level items, so there is nothing to expand and no level to
  // indent.
  table_->setRootIsDecorated(false);
  table_->setItemsExpandable(false);
  table_->setIndentation(0);
  table_->setAlternatingRowColors(true);
  // Rows can't be selected or focused; what can be done with a container sits in the buttons of
  // its last cell.
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->header()->setFixedHeight(30);
  table_->header()->setStretchLastSection(false);
  // The name column takes whatever the others leave. Their widths add up to 648, so a viewport 900
  // wide leaves 252 for the names. The sideways scroll bar is off, so widening another column
  // takes the room from the names.
  table_->header()->setSectionResizeMode(containerNameColumn, QHeaderView::Stretch);
  table_->setColumnWidth(containerImageColumn, 170);
  table_->setColumnWidth(containerStateColumn, 96);
  table_->setColumnWidth(containerPortsColumn, 110);
  table_->setColumnWidth(containerCpuColumn, 64);
  table_->setColumnWidth(containerMemoryColumn, 76);
  table_->setColumnWidth(containerActionsColumn, 132);
  {
    // The widget hands out its palette as const, so the colours are changed on a copy and set
    // back.
    QPalette colours = table_->palette();
    const QColor base = Tokens::Colors::cardBackground(scheme);
    colours.setColor(QPalette::Base, base);
    colours.setColor(QPalette::AlternateBase, Tokens::Colors::mix(base, Tokens::Colors::label(scheme), 0.05));
    colours.setColor(QPalette::Text, Tokens::Colors::label(scheme));
    table_->setPalette(colours);
  }
  column->addWidget(table_);

  // A child of the section but not added to the column, so it takes no room among the other
  // widgets here.
  toast_ = new ToastView(this);

  connect(showStopped_, &QCheckBox::toggled, this, [this](bool on) { model_.setShowsStopped(on); });
  connect(&model_, &ContainersModel::changed, this, &ContainersSection::refresh);
  connect(&model_, &ContainersModel::toastChanged, this, [this] { toast_->setText(model_.toast()); });
  connect(&model_.restartFlow(), &ConfirmedAction::pendingChanged, this, &ContainersSection::presentRestart);
  // The signals connected above report only later changes, so the model's present state is fetched
  // once by hand, here and for the toast.
  refresh();
  toast_->setText(model_.toast());
}

// A section destroyed while on screen still has to sign off from the model. A hide event sent
// during the base class's destruction would no longer reach this class's hideEvent, hence the
// direct call. The model must therefore outlive the section.
ContainersSection::~ContainersSection() { setCounted(false); }

// Runs on every change of the pending request, including its removal, so it first checks that
// there is one. Requests meant for a presenter other than the window are left alone.
void ContainersSection::presentRestart() {
  auto& flow = model_.restartFlow();
  if (!flow.pending() || flow.pending()->presenter != ConfirmedAction::Presenter::window) return;
  if (restartBox_) return;  // one box at a time; it answers the request it shows
  QWidget* host = window() ? window() : this;
  restartBox_ = openConfirmationBox(flow, *host);
  if (restartBox_) {
    QPointer<ContainersSection> self(this);
    // Clearing the field when the box is destroyed is what lets the next request open a new one,
    // since a set field makes this method return early.
    connect(restartBox_, &QObject::destroyed, this, [self] {
      if (self) self->restartBox_ = nullptr;
    });
  }
}

// Brings the widgets in line with the model. While no engine is available, the header and table
// are hidden and the old rows dropped. With an engine but no groups, the header stays and only the
// table hides.
void ContainersSection::refresh() {
  const auto& availability = model_.availability();
  const auto notice = ContainerText::unavailable(availability);
  noticeRow_->setVisible(notice.has_value());
  notice_->setText(notice ? QString::fromStdString(*notice) : QString());
  const bool available = availability.kind == ContainerAvailability::Kind::available;
  header_->setVisible(available);
  const auto groups = model_.groups();
  table_->setVisible(available && !groups.empty());
  if (!available) {
    table_->clear();
    return;
  }
  const auto running = model_.runningCount();
  const auto stopped = model_.stoppedCount();
  // An engine can count as available without its details being known; the header is then worded
  // for the kind "other".
  headerLabel_->setText(QString::fromStdString(
      ContainerText::header(availability.engine ? availability.engine->kind : docker::DockerEngine::Kind::other,
                            running, stopped)));
  showStopped_->setVisible(stopped >= 1);
  {
    // Without the blocker, setChecked would emit toggled and send the model's own value back to it
    // as if the user had clicked.
    const QSignalBlocker quiet(showStopped_);
    showStopped_->setChecked(model_.showsStopped());
  }

  const auto scheme = desktopColorScheme();
  // This deletes the items of the last refresh along with their cell widgets, so no field may keep
  // a pointer to a row or cell.
  table_->clear();
  for (const auto& group : groups) {
    auto* heading = new QTreeWidgetItem(table_);
    // Qt accepts this only for an item that is already in a tree, which passing table_ to its
    // constructor has seen to.
    heading->setFirstColumnSpanned(true);
    heading->setFlags(Qt::ItemIsEnabled);
    // Qt gives a row the height of its tallest cell, so each column asks for the same height. The
    // zero width leaves the widths to the header.
    for (int column = 0; column < table_->columnCount(); ++column) heading->setSizeHint(column, QSize(0, 40));
    auto* headingCell = new QWidget;
    auto* headingLine = new QHBoxLayout(headingCell);
    headingLine->setContentsMargins(6, 0, 6, 0);
    headingLine->setSpacing(8);
    // Containers not in a compose project.
    headingLine->addWidget(
        cardLabel(group.project ? *group.project : uiText("Other containers"), Tokens::Typography::headline(), false));
    // The folder takes the spare width and is cut in the middle, which keeps the start of the path
    // and its last folder readable. Without a folder, the stretch keeps the title at the left.
    if (group.workingDirectory)
      headingLine->addWidget(new ElidedLine(containerFolderText(*group.workingDirectory), Tokens::Typography::subheadline(),
                                            true, Qt::ElideMiddle),
                             1);
    else
      headingLine->addStretch(1);
    table_->setItemWidget(heading, containerNameColumn, headingCell);

    // The rows follow their heading directly; this order alone ties a container to its group, as
    // the items have no parent and child relation.
    for (const auto& container : group.containers) {
      auto* row = new QTreeWidgetItem(table_);
      row->setFlags(Qt::ItemIsEnabled);
      for (int column = 0; column < table_->columnCount(); ++column) row->setSizeHint(column, QSize(0, 43));
      auto* nameCell = new QWidget;
      auto* lines = new QVBoxLayout(nameCell);
      lines->setContentsMargins(6, 2, 6, 2);
      lines->setSpacing(2);
      lines->addWidget(new ElidedLine(container.name, Tokens::Typography::headline(), false, Qt::ElideRight));
      lines->addWidget(new ElidedLine(container.status, Tokens::Typography::subheadline(), true, Qt::ElideRight));
      table_->setItemWidget(row, containerNameColumn, nameCell);

      auto* image = new ElidedLine(container.image, Tokens::Typography::body(), true, Qt::ElideMiddle);
      // The cell may cut the middle of a long image name, so the tooltip carries it in full.
      image->setToolTip(plainToolTip(container.image));
      // Alone in its cell: fill the row's height so the text sits on the
      // row's middle like the other columns.
      image->setMinimumHeight(0);
      image->setMaximumHeight(QWIDGETSIZE_MAX);
      image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      table_->setItemWidget(row, containerImageColumn, image);

      auto* state =
          new StatusDotLabel({QString::fromStdString(ContainerText::state(container.state)),
                              containerStateColor(container.state, scheme, AccessibilitySettings::shared().contrast()),
                              std::nullopt, container.state == docker::Container::State::running});
      state->setScheme(scheme);
      state->setToolTip(plainToolTip(container.status));
      table_->setItemWidget(row, containerStateColumn, state);

      row->setText(containerPortsColumn, QString::fromStdString(ContainerText::ports(container.ports)));
      row->setFont(containerPortsColumn, Tokens::Typography::bodyMonospaced());
      if (container.ports.empty()) setContainerCellSecondary(*row, containerPortsColumn, scheme);

      const auto digits = cardDigitsFont(Tokens::Typography::body());
      // The test is on the optional, not on the number: a measured 0 shows as a percentage, while
      // a missing reading shows as a dash in the secondary colour. Memory below works the same
      // way.
      row->setText(containerCpuColumn, QString::fromStdString(container.cpuPercent
                                                         ? core::Formatters::percent(*container.cpuPercent, 0)
                                                         : std::string("\u2013")));
      if (!container.cpuPercent) setContainerCellSecondary(*row, containerCpuColumn, scheme);
      row->setText(containerMemoryColumn, QString::fromStdString(container.memoryUsedBytes
                                                            ? core::Formatters::memory(*container.memoryUsedBytes)
                                                            : std::string("\u2013")));
      if (!container.memoryUsedBytes) setContainerCellSecondary(*row, containerMemoryColumn, scheme);
      if (container.memoryLimitBytes)
        // Help tag: the container's memory limit.
        row->setToolTip(containerMemoryColumn, QString::fromStdString(
                                          uiText("Limit %@", core::Formatters::memory(*container.memoryLimitBytes))));
      for (int figure : {containerCpuColumn, containerMemoryColumn}) {
        row->setFont(figure, digits);
        row->setTextAlignment(figure, Qt::AlignRight | Qt::AlignVCenter);
      }

      auto* actions = new QWidget;
      auto* buttons = new QHBoxLayout(actions);
      buttons->setContentsMargins(4, 0, 4, 0);
      buttons->setSpacing(8);
      // Restarts it, after a confirmation.
      auto* restart = new QPushButton(QString::fromStdString(uiText("Restart\u2026")));
      restart->setObjectName(QStringLiteral("restartContainer"));
      // The container is captured by value because groups is gone by the time of a click. The
      // model thus receives the container as it was at the last refresh.
      connect(restart, &QPushButton::clicked, this, [this, container] { model_.confirmRestart(container); });
      buttons->addWidget(restart);
      // Restart is offered in every state, Stop only for an active container. Stop goes through
      // the ConfirmedAction given to the constructor, whereas presentRestart listens to the
      // model's own restartFlow.
      if (docker::isActive(container.state)) {
        // Stops it, after a confirmation.
        auto* stop = new QPushButton(QString::fromStdString(uiText("Stop\u2026")));
        stop->setObjectName(QStringLiteral("stopContainer"));
        connect(stop, &QPushButton::clicked, this,
                [this, container] { model_.confirmStop(container, confirmedAction_); });
        buttons->addWidget(stop);
      }
      buttons->addStretch();
      table_->setItemWidget(row, containerActionsColumn, actions);
    }
  }
  // Sized to its rows up to 480 points, then it scrolls; it may give up
  // height down to 120 points.
  static_cast<RowSizedTable<QTreeWidget>*>(table_)->setWantedHeight(ContainersModel::tableHeight(groups));
}

// Keeps viewAppeared and viewDisappeared strictly paired, as a repeated value returns early. Show,
// show, hide and then destruction give one call of each.
void ContainersSection::setCounted(bool counted) {
  if (counted == counted_) return;
  counted_ = counted;
  if (counted)
    model_.viewAppeared();
  else
    model_.viewDisappeared();
}

// Qt also sends show and hide events when a parent is shown or hidden, so switching pages is
// noticed without anyone calling the section.
void ContainersSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setCounted(true);
}

void ContainersSection::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  setCounted(false);
}

}  // namespace ombrelith::ui
