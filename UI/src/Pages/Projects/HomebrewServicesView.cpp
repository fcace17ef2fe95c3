/*
 * Lists the Homebrew services of a HomebrewServicesModel in a table, with their state, ports,
 * memory, processor use and the command that stops them. The base tab drives it through callbacks:
 * one has the model refresh itself, redraw() sets the heading labels and reports the number of
 * rows, and fillRow() builds each row. The static functions make the texts from a service and the
 * model. The stop command is copied to paste elsewhere; the view does not run it.
 */
#include "UI/Pages/Projects/HomebrewServicesView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "Shared/Projects/ProjectsTabParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Projects/HomebrewServicesModel.h"
#include "UI/Shared/Projects/ElidedLine.h"
#include "UI/Shared/Projects/ProjectsTable.h"

namespace ombrelith::ui {

namespace {

// Kept in a static, so the text is looked up at the first use and shared by the rows after that.
const std::string& homebrewRootNote() {
  static const std::string note = uiText("Runs as root: its memory and processor need Ombrelith's helper");
  return note;
}

QWidget* servicesEmptyState() {
  // The command shows as code: a monospaced run inside the sentence.
  const std::string sentence =
      uiText("What you start with `brew services start` shows here: Postgres, Redis, Ollama\u2026");
  QString html;
  bool code = false;
  // Splitting at the backticks makes the parts alternate between plain text and code, beginning
  // with plain. Here they are "What you start with ", then "brew services start" as code, then the
  // rest. A translation must keep its backticks in pairs.
  for (const QString& part : QString::fromStdString(sentence).split(QLatin1Char('`'))) {
    // Each part is escaped before the tags are put around it, so the code tags are the only markup
    // in the label.
    html += code ? QStringLiteral("<code>%1</code>").arg(part.toHtmlEscaped()) : part.toHtmlEscaped();
    code = !code;
  }
  auto* note = new QLabel(html);
  note->setTextFormat(Qt::RichText);  // built from our own catalog text, escaped
  note->setFont(Tokens::Typography::body());
  setCardLabelSecondary(*note, true);
  return projectsTabEmptyState("cup.and.saucer", uiText("No Homebrew services"), note);
}

// A start time later than now gives 0 instead of a negative time, and the upper limit of one
// billion seconds, about 31 years, bounds what goes into the duration conversion.
double homebrewSeconds(core::Date from, core::Date to) { return std::clamp((to - from).count(), 0.0, 1e9); }

std::string homebrewDuration(double seconds) {
  return core::Formatters::duration(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)));
}

// An empty tip leaves the item without a tooltip. The table takes ownership of the item with
// setItem().
QTableWidgetItem* homebrewFigure(const std::string& text, const std::string& tip) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFont(cardDigitsFont(Tokens::Typography::body()));
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (!tip.empty()) item->setToolTip(plainToolTip(tip));
  return item;
}

}  // namespace

// Puts the state together from up to two parts. A stopped service gets no second part; a running
// one has its time since the start, if that is known, and then what is known of its activity.
std::string HomebrewServicesView::stateText(const projects::HomebrewService& service,
                                            const HomebrewServicesModel& model, core::Date now) {
  if (!service.isRunning()) return uiText("Not running");
  std::string text = service.startedAt
                         ? uiText("Running %@", homebrewDuration(homebrewSeconds(*service.startedAt, now)))
                         : uiText("Running");
  // A recorded busy time takes precedence, and the note about two weeks is considered when there
  // is none. With neither, the text ends after the running time.
  const auto busy = model.lastBusy().find(service.formula);
  if (busy != model.lastBusy().end())
    text += " \u00b7 " + uiText("busy %@", HistoryDates::relative(busy->second, now));
  else if (model.isNotBusyInTwoWeeks(service, now))
    text += " \u00b7 " + uiText("not busy in two weeks");
  return text;
}

std::string HomebrewServicesView::processorText(const projects::HomebrewService& service, core::Date now) {
  // The dash also covers a service that can be read but has no average yet to give, so an unknown
  // figure does not look like 0 percent.
  if (!service.isReadable) return "\u2013";
  const auto average = service.averageCPUPercent(now);
  return average ? core::Formatters::percent(*average, 2) : "\u2013";
}

std::string HomebrewServicesView::summary(const HomebrewServicesModel& model) {
  const auto& services = model.services();
  // Not loaded and empty share the plain title, so the "None of" text below always counts at least
  // one service.
  if (!model.isLoaded() || services.empty()) return uiText("Homebrew services");
  std::int64_t running = 0;
  std::uint64_t memory = 0;
  for (const auto& service : services)
    if (service.isRunning()) {
      // Memory is added for running services alone, matching the number named first. With 2 of 5
      // running, the text is "2 of 5 Homebrew services running, " and the memory of those two.
      ++running;
      memory += service.memoryBytes;
    }
  const auto all = static_cast<std::int64_t>(services.size());
  // Services summary: running, all, memory they hold / none running, how many there are.
  if (running > 0)
    return uiText("%lld of %lld Homebrew services running, %@", running, all, core::Formatters::memory(memory));
  return uiText("None of %lld Homebrew services running", all);
}

// The columns here must keep the order of the indexes 0 to 4 that fillRow() writes to. As inputs_
// is set after the base class, the callbacks reach it through this and must not run before the
// body has set it up.
HomebrewServicesView::HomebrewServicesView(Inputs inputs, QWidget* parent)
    : ProjectsListTab(
          {.name = QStringLiteral("homebrewServicesView"),
           .tableName = QStringLiteral("homebrewServicesTable"),
           .empty = servicesEmptyState,
           // Services column: the command that stops it.
           .columns = {{uiText("Service"), 300},
                       {uiText("Ports"), 90},
                       {uiText("Memory"), 80},
                       {uiText("Processor"), 80},
                       {uiText("Stop it with")}},
           .height = tableHeight,
           .now = [this] { return inputs_.now(); },
           .redraw = [this](core::Date now) { return redraw(now); },
           .fillRow = [this](QTableWidget& table, int row, core::Date now) { fillRow(table, row, now); },
           .read =
               [this](std::function<bool()> current, std::function<void()> next) {
                 // Without a model neither callback is called, so this reading has no follow-up.
                 if (!inputs_.model) return;
                 // Busy times come only from a history that answers by time span.
                 auto daily =
                     std::dynamic_pointer_cast<core::DailyHistoryStore>(inputs_.history ? inputs_.history() : nullptr);
                 // daily is null when no history is given or its store is of another type. The
                 // model then still reads the services and leaves the busy times as they were.
                 inputs_.model->refresh(std::move(daily), inputs_.now(), inputs_.runner,
                                        [current = std::move(current), next = std::move(next)] {
                                          // Checked once the result has arrived, so a reading that
                                          // is no longer current by then does not lead to the next
                                          // step.
                                          if (current()) next();
                                        });
               },
           .interval = pollInterval,
           .timer = [this](core::Duration delay, std::function<void()> fire) { inputs_.timer(delay, std::move(fire)); },
           .copyMarkRenews = true},
          parent),
      inputs_(std::move(inputs)) {
  // The callbacks call now without a check, and an empty std::function throws when called, so the
  // default must be set before start().
  if (!inputs_.now) inputs_.now = [] { return core::ReferenceClock::now(); };
  if (inputs_.model)
    connect(inputs_.model.get(), &HomebrewServicesModel::changed, this, &HomebrewServicesView::refresh);
  start();
}

// Reports waiting until the model has loaded, and rows once it holds a service. A loaded model
// without services gives neither, which is the case for the empty state.
ProjectsListTab::Shown HomebrewServicesView::redraw(core::Date now) {
  const auto* model = inputs_.model.get();
  const bool loaded = model && model->isLoaded();
  summaryLabel()->setText(QString::fromStdString(model ? summary(*model) : uiText("Homebrew services")));
  // Uses the same test as the row colour in fillRow(), so the services named in this label are
  // those marked in the table.
  std::vector<std::string> quiet;
  if (model)
    for (const auto& service : model->services())
      if (model->isNotBusyInTwoWeeks(service, now)) quiet.push_back(service.formula);
  quietLabel()->setText(
      quiet.empty() ? QString()
                    : QString::fromStdString(uiText("Not busy in two weeks: %@", core::Formatters::andList(quiet))));
  quietLabel()->setVisible(!quiet.empty());
  // loaded is false without a model, so the pointer is not followed then.
  const bool listing = loaded && !model->services().empty();
  return {.waiting = !loaded, .listing = listing, .rows = listing ? static_cast<int>(model->services().size()) : 0};
}

// Relies on redraw() having reported this row, which means that the model exists and row is below
// the number of its services.
void HomebrewServicesView::fillRow(QTableWidget& table, int row, core::Date now) {
  const auto scheme = desktopColorScheme();
  const auto& model = *inputs_.model;
  const auto& service = model.services()[static_cast<std::size_t>(row)];
  auto* cell = new QWidget;
  auto* lines = new QVBoxLayout(cell);
  lines->setContentsMargins(6, 2, 6, 2);
  lines->setSpacing(2);
  lines->addWidget(new ElidedLine(service.formula, Tokens::Typography::headline(), false, Qt::ElideRight));
  auto* state = new ElidedLine(stateText(service, model, now), Tokens::Typography::subheadline(), true, Qt::ElideRight);
  if (model.isNotBusyInTwoWeeks(service, now))
    state->setColor(Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
  lines->addWidget(state);
  table.setCellWidget(row, 0, cell);

  std::string ports;
  // Puts a colon before each port and a space between them: 5432 and 5433 become ":5432 :5433". No
  // ports leaves the text empty, and the cell shows a dash.
  for (auto port : service.ports) ports += (ports.empty() ? ":" : " :") + std::to_string(port);
  auto* portsItem = new QTableWidgetItem(QString::fromStdString(ports.empty() ? "\u2013" : ports));
  portsItem->setFont(Tokens::Typography::bodyMonospaced());
  table.setItem(row, 1, portsItem);
  // A stopped service, or one with a memory figure of 0, shows a dash. If it cannot be read, the
  // tooltip says why.
  const bool showsMemory = service.isRunning() && service.memoryBytes != 0;
  table.setItem(row, 2,
                homebrewFigure(showsMemory ? core::Formatters::memory(service.memoryBytes) : "\u2013",
                               service.isReadable ? std::string() : homebrewRootNote()));
  table.setItem(
      row, 3,
      homebrewFigure(processorText(service, now),
                     service.isReadable ? uiText("Average since it started, of one core") : homebrewRootNote()));
  // A stopped service needs no stop command, so its row ends here with a dash and has no copy
  // button.
  if (!service.isRunning()) {
    auto* none = new QTableWidgetItem(QStringLiteral("\u2013"));
    none->setForeground(Tokens::Colors::secondaryLabel(scheme));
    table.setItem(row, 4, none);
    return;
  }
  auto* stop = new QWidget;
  auto* line = new QHBoxLayout(stop);
  line->setContentsMargins(6, 0, 6, 0);
  line->setSpacing(8);
  auto* command = cardLabel(service.stopCommand(), Tokens::Typography::subheadlineMonospaced(), false);
  command->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(command);
  auto* copy = new QToolButton;
  copy->setObjectName(QStringLiteral("copyStopCommand"));
  copy->setAutoRaise(true);
  // The mark is kept by the service's plistPath, the same key that copyStopCommand() hands to
  // copyText(). It therefore stays with its service even if a refresh changes the row order.
  const bool done = copied() == service.plistPath;
  copy->setToolTip(QString::fromStdString(uiText("Copy the command")));
  // Tries the theme's symbolic icon first and its ordinary copy icon second. If the theme has
  // neither, the button shows its tooltip as text instead of staying blank.
  const QIcon copyIcon =
      QIcon::fromTheme(QStringLiteral("edit-copy-symbolic"), QIcon::fromTheme(QStringLiteral("edit-copy")));
  if (done)
    copy->setIcon(Symbols::icon("checkmark.circle"));
  else if (!copyIcon.isNull())
    copy->setIcon(copyIcon);
  else
    copy->setText(copy->toolTip());
  // A button with just an icon has no text for a screen reader to speak, so it takes the tooltip.
  copy->setAccessibleName(copy->toolTip());
  // Captures a copy of the service, because the reference points into the model's list, which the
  // next refresh replaces while the button may still stand.
  connect(copy, &QToolButton::clicked, this, [this, service] { copyStopCommand(service); });
  line->addWidget(copy);
  line->addStretch();
  table.setCellWidget(row, 4, stop);
}

// The second argument is the key that fillRow() compares with copied() to show the checkmark, so
// the two must stay the same.
void HomebrewServicesView::copyStopCommand(const projects::HomebrewService& service) {
  copyText(service.stopCommand(), service.plistPath);
}

}  // namespace ombrelith::ui
