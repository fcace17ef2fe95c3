/*
 * Lists simulators and emulators with their state, memory and disk use, and at most one action
 * each. The view supplies callbacks to ProjectsListTab: read asks DevDevicesModel to load, redraw
 * sets the summary and says how many rows there are, and fillRow builds one row. The static
 * helpers turn a device into text or an action from their arguments alone, while quitTarget looks
 * its process up in the live metrics.
 */
#include "UI/Pages/Projects/DevDevicesView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "Shared/Projects/RowSizedTable.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/DevDevicesModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace ombrelith::ui {

namespace {

// The order has to match the columns listed in the constructor, since fillRow places its cells by
// these numbers.
enum DevDeviceColumn { deviceCellColumn, deviceStateColumn, deviceMemoryColumn, deviceDiskColumn, deviceActionColumn };

std::string deviceUpFor(core::Date since, core::Date now) {
  // A start time later than now, as after a clock change, counts as zero rather than giving a
  // negative duration.
  const double seconds = std::max(0.0, (now - since).count());
  return core::Formatters::duration(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)));
}

QTableWidgetItem* deviceFigure(const std::string& text) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFont(cardDigitsFont(Tokens::Typography::body()));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

// The switch has a case for each platform named here and no default; the return after it covers a
// value outside them.
const char* DevDevicesView::platformSymbol(projects::DevDevice::Platform platform) {
  using P = projects::DevDevice::Platform;
  switch (platform) {
    case P::iOS:
      return "iphone";
    case P::watchOS:
      return "applewatch";
    case P::tvOS:
      return "appletv";
    case P::visionOS:
      return "visionpro";
    case P::android:
      return "smartphone";
  }
  return "smartphone";
}

// Gives a plain title until a reading with devices has arrived. Memory is summed over running
// devices only, disk space over all whose size is known. Three devices, one running with 2 GB, and
// sizes of 5 GB, 7 GB and unknown give 1 of 3 running, 2 GB and 12 GB on disk. The disk figure can
// therefore grow once sizes are measured.
std::string DevDevicesView::summary(const DevDevicesModel& model) {
  const auto& devices = model.devices();
  if (!model.isLoaded() || devices.empty()) return uiText("Simulators and emulators");
  std::int64_t running = 0;
  std::uint64_t memory = 0, disk = 0;
  for (const auto& device : devices) {
    if (device.isRunning()) {
      ++running;
      memory += device.memoryBytes;
    }
    if (device.sizeBytes) disk += *device.sizeBytes;
  }
  const auto total = static_cast<std::int64_t>(devices.size());
  if (running > 0)
    // Simulators summary: running, all, memory they hold, space they take.
    return uiText("%lld of %lld devices running, %@, %@ on disk", running, total, core::Formatters::memory(memory),
                  core::Formatters::bytes(disk));
  // Simulators summary: how many, space they take.
  return uiText("%lld devices, none running, %@ on disk", total, core::Formatters::bytes(disk));
}

std::string DevDevicesView::leftRunningText(std::size_t count) {
  // Simulators: how many run with nothing to do, or without the Simulator app.
  return uiText("%lld left running", static_cast<std::int64_t>(count));
}

// For a running device the wording gets more specific as more is known: without a start time just
// running, then the time it has been up, and for one left running also the reason. Android
// emulators don't belong to the Simulator app, so they read as idle whether it is open or not. The
// state of a device that isn't running depends only on its last use.
std::string DevDevicesView::stateText(const projects::DevDevice& device, bool leftRunning, bool simulatorAppOpen,
                                      core::Date now) {
  if (device.isRunning()) {
    if (!device.startedAt) return uiText("Running");
    const auto up = deviceUpFor(*device.startedAt, now);
    if (!leftRunning) return uiText("Running %@", up);
    if (device.platform == projects::DevDevice::Platform::android || simulatorAppOpen)
      // Simulator or emulator state: up a while, doing nothing.
      return uiText("Running %@, idle", up);
    return uiText("Running %@ without the Simulator app", up);
  }
  if (!device.lastUsed) return uiText("Never used");
  // Simulator device state: e.g. Used 4 days ago.
  return uiText("Used %@", HistoryDates::relative(*device.lastUsed, now));
}

// The order of the tests decides. A running Android device gets Quit or nothing and never reaches
// the delete test; another running device with a shutdown command gets that command. Deleting is
// offered only when the command, the last use and the size are all known and both limits are met,
// where a value exactly at the limit counts. A device not yet measured is thus never offered for
// deletion.
DevDevicesView::Action DevDevicesView::action(const projects::DevDevice& device, core::Date now, bool hasQuitTarget) {
  if (device.isRunning() && device.platform == projects::DevDevice::Platform::android)
    return hasQuitTarget ? Action::quit : Action::none;
  if (device.isRunning() && device.shutdownCommand()) return Action::copyShutdown;
  if (device.deleteCommand() && device.lastUsed && device.sizeBytes &&
      (now - *device.lastUsed).count() >= deleteAfter && *device.sizeBytes >= deleteFrom)
    return Action::copyDelete;
  return Action::none;
}

// The base class is built before inputs_, so the callbacks passed to it capture only this and must
// not run until inputs_ is filled. That is why start is called in the body, at the very end.
DevDevicesView::DevDevicesView(Inputs inputs, QWidget* parent)
    : ProjectsListTab(
          {.name = QStringLiteral("devDevicesView"),
           .tableName = QStringLiteral("devDevicesTable"),
           .empty =
               [] {
                 return projectsTabEmptyState(
                     "iphone", uiText("No simulators or emulators"),
                     cardLabel(uiText("Android Studio's emulators show here, with what each holds while it runs."),
                               Tokens::Typography::body(), true));
               },
           // Simulators column: running, or when last used / the device folder's size.
           .columns =
               {{uiText("Device")}, {uiText("State")}, {uiText("Memory"), 84}, {uiText("On disk"), 84}, {"", 200}},
           .mayShrink = true,
           .height = tableHeight,
           .now = [this] { return inputs_.now(); },
           .redraw = [this](core::Date) { return redraw(); },
           .fillRow = [this](QTableWidget& table, int row, core::Date now) { fillRow(table, row, now); },
           .read =
               [this](std::function<bool()> current, std::function<void()> next) {
                 // The first callback lets the model skip measuring sizes once the reading is no
                 // longer wanted; the second runs when loading is done. Without a model, neither
                 // is called.
                 if (inputs_.model) inputs_.model->load(inputs_.now(), std::move(current), std::move(next));
               },
           .interval = pollInterval,
           .timer = [this](core::Duration delay,
                           std::function<void()> fire) { inputs_.timer(delay, std::move(fire)); }},
          parent),
      inputs_(std::move(inputs)) {
  // Callers may leave out the clock and the timer. The defaults have to be in place before start,
  // because the callbacks above call both without checking.
  if (!inputs_.now) inputs_.now = [] { return core::ReferenceClock::now(); };
  if (!inputs_.timer) inputs_.timer = ProjectsModel::continuousTimer;
  if (inputs_.model) connect(inputs_.model.get(), &DevDevicesModel::changed, this, &DevDevicesView::refresh);
  start();
}

// Finds the live process for the first of the device's pids. Nothing comes back when the device
// has no pid, when no snapshot has been taken yet or when the process is not in it, and action
// then offers no Quit for an emulator. The sample is returned as a copy, independent of later
// snapshots.
std::optional<core::ProcessSample> DevDevicesView::quitTarget(const projects::DevDevice& device) const {
  if (device.pids.empty()) return std::nullopt;
  const auto& snapshot = inputs_.metrics.snapshot();
  if (!snapshot) return std::nullopt;
  for (const auto& process : snapshot->processes)
    if (process.pid == device.pids.front()) return process;
  return std::nullopt;
}

// Without a model the tab stays in its waiting state. Once loaded, an empty list reports neither
// waiting nor listing, which sets it apart from a reading still to come.
ProjectsListTab::Shown DevDevicesView::redraw() {
  const auto* model = inputs_.model.get();
  const bool loaded = model && model->isLoaded();
  summaryLabel()->setText(QString::fromStdString(model ? summary(*model) : uiText("Simulators and emulators")));
  const std::size_t leftCount = model ? model->leftRunning().size() : 0;
  quietLabel()->setText(leftCount ? QString::fromStdString(leftRunningText(leftCount)) : QString());
  quietLabel()->setVisible(leftCount > 0);
  const bool listing = loaded && !model->devices().empty();
  return {.waiting = !loaded, .listing = listing, .rows = listing ? static_cast<int>(model->devices().size()) : 0};
}

void DevDevicesView::fillRow(QTableWidget& table, int row, core::Date now) {
  const auto scheme = desktopColorScheme();
  const auto* model = inputs_.model.get();
  // The row is used as an index without a check, so it must come from the count that redraw
  // returned for the same list. That count is above zero only when there is a model, which is why
  // the pointer isn't tested here.
  const auto& device = model->devices()[static_cast<std::size_t>(row)];
  const bool left = model->leftRunning().contains(device.id);

  auto* cell = new QWidget;
  auto* line = new QHBoxLayout(cell);
  line->setContentsMargins(6, 2, 6, 2);
  line->setSpacing(6);
  auto* symbol = new RowSymbol(platformSymbol(device.platform), Tokens::Colors::secondaryLabel(scheme));
  symbol->setScheme(scheme);
  symbol->setFixedWidth(20);
  line->addWidget(symbol);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(0);
  lines->addWidget(new ElidedLine(device.name, Tokens::Typography::headline(), false, Qt::ElideRight));
  // A device without a known runtime shows its platform's name, so the second line is not left
  // blank.
  lines->addWidget(new ElidedLine(device.runtime ? *device.runtime : std::string(core::toString(device.platform)),
                                  Tokens::Typography::subheadline(), true, Qt::ElideRight));
  line->addLayout(lines, 1);
  table.setCellWidget(row, deviceCellColumn, cell);

  auto* state = new QLabel(QString::fromStdString(stateText(device, left, model->simulatorAppOpen(), now)));
  // QLabel would otherwise guess from the content whether the text is rich text.
  state->setTextFormat(Qt::PlainText);
  state->setWordWrap(true);
  state->setContentsMargins(6, 0, 6, 0);
  state->setFont(Tokens::Typography::body());
  {
    // Devices left running stand out in the strain colour, which also follows the contrast
    // setting; the others stay secondary.
    QPalette palette = state->palette();
    palette.setColor(QPalette::WindowText,
                     left ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                          : Tokens::Colors::secondaryLabel(scheme));
    state->setPalette(palette);
  }
  table.setCellWidget(row, deviceStateColumn, state);

  // Memory is a plain number, so zero has to stand for "no figure" here, and a device that isn't
  // running shows a dash whatever its value. The size is an optional, so a measured zero would
  // still be printed.
  table.setItem(row, deviceMemoryColumn,
                deviceFigure(device.isRunning() && device.memoryBytes > 0 ? core::Formatters::memory(device.memoryBytes)
                                                                          : std::string("\u2014")));
  table.setItem(row, deviceDiskColumn,
                deviceFigure(device.sizeBytes ? core::Formatters::bytes(*device.sizeBytes) : "\u2014"));

  // Looked up before the action is chosen, because Quit is offered only when there is a process to
  // quit. This is also what lets the click handler below dereference target.
  const auto target = quitTarget(device);
  const auto offered = action(device, now, target.has_value());
  if (offered == Action::none) return;
  auto* actionCell = new QWidget;
  auto* buttons = new QHBoxLayout(actionCell);
  buttons->setContentsMargins(4, 0, 4, 0);
  QPushButton* button = nullptr;
  if (offered == Action::quit) {
    // Quits it, after a confirmation.
    button = new QPushButton(QString::fromStdString(uiText("Quit\u2026")));
    button->setObjectName(QStringLiteral("quitEmulator"));
    // The sample is copied into the handler, since target ends with this method while the button
    // lives on.
    connect(button, &QPushButton::clicked, this, [this, sample = *target] { inputs_.quit(sample); });
  } else {
    const bool shutdown = offered == Action::copyShutdown;
    // action has returned these two only after finding the matching command, so the optional holds
    // a value here.
    const std::string command = *(shutdown ? device.shutdownCommand() : device.deleteCommand());
    // Simulators: copies xcrun simctl shutdown … / copies xcrun simctl delete ….
    button = new QPushButton(
        QString::fromStdString(shutdown ? uiText("Copy Shutdown Command") : uiText("Copy Delete Command")));
    button->setObjectName(QStringLiteral("copyDeviceCommand"));
    // The checkmark marks the row whose command equals the copied one. Comparing the command
    // rather than the row number keeps the mark on the right device when the list changes order.
    button->setIcon(Symbols::icon(copied() == command ? "checkmark" : "doc.on.doc"));
    button->setToolTip(plainToolTip(command));
    connect(button, &QPushButton::clicked, this, [this, command] { copy(command); });
  }
  buttons->addWidget(button);
  buttons->addStretch();
  table.setCellWidget(row, deviceActionColumn, actionCell);
}

}  // namespace ombrelith::ui
