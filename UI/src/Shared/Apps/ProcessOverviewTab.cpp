/*
 * Builds a scrolling page about one process: sparklines, basic figures, paths, command line and
 * parent chain. Each show() empties the layout and creates the sections again from the read and
 * trail it is given. The command line section is the exception: it is created once, put back into
 * the new layout and rewritten only when the arguments differ, so its scroll position and text
 * selection survive a refresh. Clicks leave the tab through two callbacks, one that opens an
 * ancestor by PID and one that reports a failed reveal.
 */
#include "UI/Shared/Apps/ProcessOverviewTab.h"

#include <QClipboard>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/Texts.h"
#include "Shared/Apps/ProcessDetailsParts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/SparklineView.h"

namespace ombrelith::ui {

namespace {

using namespace process_details;

// Adds a heading and an empty framed box to the layout and returns the box, which the caller must
// give a layout of its own. The layout's widget becomes the owner of both.
QFrame* groupBox(QVBoxLayout& into, const std::string& title) {
  into.addWidget(plainLabel(title, Tokens::Typography::headline(), false));
  auto* box = new QFrame;
  box->setFrameShape(QFrame::StyledPanel);
  // The frame paints its Window colour only with this flag set; without it the palette change
  // below would not show.
  box->setAutoFillBackground(true);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Window, Tokens::Colors::cardBackground(desktopColorScheme()));
  box->setPalette(palette);
  into.addWidget(box);
  return box;
}

// The button has no text, so the help string serves both as tooltip and as the name that assistive
// tools read.
QToolButton* symbolButton(std::string_view symbol, const std::string& help) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setIcon(Symbols::icon(symbol));
  button->setToolTip(plainToolTip(help));
  button->setAccessibleName(QString::fromStdString(help));
  return button;
}

}  // namespace

// Decides what is written over a sparkline. Two points are the least that make a line, so from
// there on the result is empty. With 0 or 1 points it tells a process that is not sampled from one
// whose values are still to come.
std::optional<std::string> ProcessOverviewTab::trailNote(const ProcessTrail& trail, bool memory) {
  const auto& points = memory ? trail.memory : trail.cpu;
  if (points.size() >= 2) return std::nullopt;
  if (trail.isNotSampled()) return uiText("Not sampled");
  return uiText("Measuring…");
}

// An absent path and an empty one differ here: only the absent one reads as “Not readable”, while
// an empty string goes on to the formatter.
std::string ProcessOverviewTab::pathText(const std::optional<std::string>& path, const std::string& home) {
  if (!path) return uiText("Not readable");
  return core::Formatters::displayPath(*path, home);
}

void ProcessOverviewTab::copyCommandLine(const projects::ProcessDetails& details) {
  if (auto* clipboard = QGuiApplication::clipboard()) {
    clipboard->clear();
    // Copies the full command line; the cut made by shownCommandLine() concerns the display only.
    clipboard->setText(QString::fromStdString(details.commandLine()));
  }
}

// Cuts a UTF-8 line after shownCharacters characters and says how many are left. If the limit were
// 3, “abéde” would have its characters start at bytes 0, 1, 2, 4 and 5; the fourth sets cut to 4,
// and the result is “abé” followed by “… (2 more characters)”.
std::string ProcessOverviewTab::shownCommandLine(const std::string& line) {
  // Characters, not bytes: the cut never falls inside one, and the count
  // is what a reader would call the rest.
  const auto isStart = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  std::size_t characters = 0, cut = line.size();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!isStart(line[i])) continue;
    // True once at most, at the first character to be dropped. A line of exactly shownCharacters
    // characters does not get here and is returned whole.
    if (characters == shownCharacters) cut = i;
    ++characters;
  }
  if (characters <= shownCharacters) return line;
  const auto rest = static_cast<std::int64_t>(characters - shownCharacters);
  return line.substr(0, cut) + uiPlural("… (%lld more character)", "… (%lld more characters)", rest, rest);
}

// Creates the section on the first readable read and afterwards only updates its text. show() puts
// it into the layout and shows it.
void ProcessOverviewTab::showCommandLine(const projects::ProcessDetails& details) {
  if (!commandSection_) {
    // Parented to content_ directly, so the section stays alive while it is out of the layout
    // between two rebuilds or during an unreadable read.
    commandSection_ = new QWidget(content_);
    auto* section = new QVBoxLayout(commandSection_);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(static_cast<int>(Tokens::Spacing::s));
    auto* box = groupBox(*section, uiText("Command line"));
    auto* row = new QHBoxLayout(box);
    // Wrapped anywhere, so that one argument without spaces never widens
    // the tab past its window; six lines high, scrolling for the rest.
    commandText_ = new QPlainTextEdit;
    commandText_->setReadOnly(true);
    commandText_->setFrameShape(QFrame::NoFrame);
    commandText_->setFont(Tokens::Typography::bodyMonospaced());
    commandText_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    commandText_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    commandText_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    commandText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandText_->setBackgroundVisible(false);
    // Lets the box's background show through in place of the editor's own.
    commandText_->viewport()->setAutoFillBackground(false);
    // Six text lines plus the document margin above and below: with a line spacing of 17 and a
    // margin of 4 that is 6 * 17 + 2 * 4 = 110 pixels.
    commandText_->setFixedHeight(6 * commandText_->fontMetrics().lineSpacing() +
                                 2 * static_cast<int>(commandText_->document()->documentMargin()));
    commandText_->setAccessibleName(QString::fromStdString(uiText("Command line")));
    row->addWidget(commandText_, 1, Qt::AlignTop);
    auto* copy = symbolButton("doc.on.doc", uiText("Copy command line"));
    // Reads copiedLine_ at the time of the click, because the button outlives the details it was
    // created with.
    QObject::connect(copy, &QToolButton::clicked, this, [this] {
      if (auto* clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(QString::fromStdString(copiedLine_));
      }
    });
    row->addWidget(copy, 0, Qt::AlignTop);
  }
  // Setting the text again would reset the scroll position and selection at each refresh. The
  // optional tells “nothing shown yet” from an empty argument list, so a first read without
  // arguments still goes on and writes the dash.
  if (shownArguments_ && *shownArguments_ == details.arguments) return;
  shownArguments_ = details.arguments;
  copiedLine_ = details.commandLine();
  const std::string line = shownCommandLine(copiedLine_);
  commandText_->setPlainText(QString::fromStdString(line.empty() ? "–" : line));
}

// Only sets up the scroll area and an empty content widget; the sections appear with the first
// show().
ProcessOverviewTab::ProcessOverviewTab(std::function<void(std::int32_t)> openAncestor,
                                       std::function<void(const std::string& text)> tellFilesFailed, QWidget* parent)
    : QWidget(parent), openAncestor_(std::move(openAncestor)), tellFilesFailed_(std::move(tellFilesFailed)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  content_ = new QWidget;
  layout_ = new QVBoxLayout(content_);
  layout_->setAlignment(Qt::AlignTop);
  layout_->setSpacing(static_cast<int>(Tokens::Spacing::s));
  // Comes after the layout is created, because QScrollArea expects the widget to have its layout
  // by the time it is set.
  scroll->setWidget(content_);
}

// Call it with each new read. The handlers connected below copy what they need, since details and
// trail are only borrowed for the call.
void ProcessOverviewTab::show(const projects::ProcessDetails& details, const ProcessTrail& trail) {
  // Rebuilt from the latest read: the tab holds nothing between reads.
  while (auto* item = layout_->takeAt(0)) {
    // takeAt() removes the layout item but leaves the widget alive, so the widget is deleted
    // separately. Deleting it later, not at once, matters when the rebuild was set off by a click
    // on one of these very buttons. The command line section is spared for reuse.
    if (item->widget() && item->widget() != commandSection_) item->widget()->deleteLater();
    if (item->layout()) {
      while (auto* inner = item->layout()->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    }
    delete item;
  }
  const ColorScheme scheme = desktopColorScheme();
  const std::string dash = "–";
  const std::string home = QDir::homePath().toStdString();

  // Since this window opened.
  {
    auto* box = groupBox(*layout_, uiText("Since this window opened"));
    auto* grid = new QGridLayout(box);
    int row = 0;
    for (bool memory : {false, true}) {
      grid->addWidget(plainLabel(memory ? uiText("Memory") : uiText("CPU"), Tokens::Typography::body(), false), row, 0);
      auto* spark = new SparklineView;
      spark->setFixedSize(220, 28);
      std::vector<double> values;
      for (const auto& point : memory ? trail.memory : trail.cpu) values.push_back(point.value);
      if (memory) {
        spark->setValues(values);
        spark->setUnit(SparklineUnit::memory);
        spark->setTint(Tokens::Colors::metric(MetricTab::memory, scheme));
      } else {
        // CPU is drawn on a fixed scale from 0 to 100, so its height can be compared between
        // refreshes; memory has no such natural upper bound and is passed without a domain.
        spark->setValues(values, ValueDomain{0, 100});
        spark->setUnit(SparklineUnit::percent);
        spark->setTint(Tokens::Colors::metric(MetricTab::cpu, scheme));
      }
      auto* cell = new QGridLayout;
      cell->addWidget(spark, 0, 0);
      if (const auto note = trailNote(trail, memory)) {
        auto* over = plainLabel(*note, Tokens::Typography::subheadline(), true);
        over->setAlignment(Qt::AlignCenter);
        // Same grid cell as the sparkline, which lays the note over the chart instead of beside
        // it.
        cell->addWidget(over, 0, 0, Qt::AlignCenter);
      }
      grid->addLayout(cell, row, 1, Qt::AlignRight);
      ++row;
    }
  }

  // Process.
  {
    auto* box = groupBox(*layout_, uiText("Process"));
    auto* grid = new QGridLayout(box);
    const auto calendar = core::LocalCalendar::current();
    // Values that could not be read appear as a dash. The numeric user ID is shown in any case, so
    // user 1000 without a known name reads “– (1000)”.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {uiText("PID"), std::to_string(details.pid)},
        {uiText("User"), details.user.value_or(dash) + " (" + std::to_string(details.uid) + ")"},
        {uiText("Started"), HistoryDates::abbreviatedDateTime(details.startedAt, calendar)},
        {uiText("Threads"), details.threadCount ? std::to_string(*details.threadCount) : dash},
        {uiText("Memory"), details.footprintBytes ? core::Formatters::memory(*details.footprintBytes) : dash},
        {uiText("CPU time"), details.cpuTime ? core::Formatters::duration(*details.cpuTime) : dash},
    };
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      grid->addWidget(plainLabel(rows[i].first, Tokens::Typography::body(), false), i, 0);
      auto* value = plainLabel(rows[i].second, Tokens::Typography::bodyMonospaced(), false);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
      grid->addWidget(value, i, 1, Qt::AlignRight);
    }
  }

  // Paths.
  {
    auto* box = groupBox(*layout_, uiText("Paths"));
    auto* column = new QVBoxLayout(box);
    const std::vector<std::pair<std::string, std::optional<std::string>>> paths = {
        {uiText("Executable"), details.executablePath}, {uiText("Working directory"), details.workingDirectory}};
    for (const auto& [title, path] : paths) {
      auto* row = new QHBoxLayout;
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(plainLabel(title, Tokens::Typography::body(), false));
      auto* shown = plainLabel(pathText(path, home), Tokens::Typography::bodyMonospaced(), true);
      shown->setWordWrap(true);
      shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
      if (path) shown->setToolTip(plainToolTip(*path));
      texts->addWidget(shown);
      row->addLayout(texts, 1);
      // The button is left out for a path that is missing or cannot be revealed, so there is no
      // dead control beside “Not readable”.
      if (path && ProcessDetailsTexts::isRevealable(*path)) {
        auto* reveal = symbolButton("magnifyingglass.circle", uiText("Show in Files"));
        // The path is copied into the handler because the list it comes from ends with this block.
        // Capturing the tab is sound, as the button is a descendant of it and goes no later than
        // it does.
        QObject::connect(reveal, &QToolButton::clicked, reveal,
                         [this, target = *path] { ProcessDetailsTexts::reveal({target}, tellFilesFailed_); });
        row->addWidget(reveal, 0, Qt::AlignTop);
      }
      column->addLayout(row);
    }
  }

  // Command line: only what could be read.
  if (details.isReadable) {
    showCommandLine(details);
    layout_->addWidget(commandSection_);
    // Adding a widget to a layout does not undo an explicit hide(), so after an unreadable read
    // the section would stay invisible without this call.
    commandSection_->show();
  } else if (commandSection_) {
    // The section is out of the layout by now but still a child of content_; unhidden, it would
    // stay at its old place over the other sections.
    commandSection_->hide();
  }

  // Parent chain.
  {
    auto* box = groupBox(*layout_, uiText("Parent chain"));
    auto* column = new QVBoxLayout(box);
    if (details.parentChain.empty())
      column->addWidget(plainLabel(uiText("init is the first process; it has no parent."), Tokens::Typography::body(),
                                   true));
    for (const auto& ancestor : details.parentChain) {
      auto* button = new QPushButton;
      button->setFlat(true);
      button->setCursor(Qt::PointingHandCursor);
      button->setToolTip(plainToolTip(uiText("Show details of %@", isolatedName(ancestor.name))));
      auto* line = new QHBoxLayout(button);
      line->setContentsMargins(4, 2, 4, 2);
      line->addWidget(plainLabel(isolatedName(ancestor.name), Tokens::Typography::body(), false));
      line->addStretch(1);
      line->addWidget(plainLabel(std::to_string(ancestor.pid), Tokens::Typography::bodyMonospaced(), true));
      auto* chevron = new QLabel;
      chevron->setPixmap(symbolPixmap("chevron.forward", 12, secondaryColor(), devicePixelRatioF()));
      line->addWidget(chevron);
      // A push button computes its size from its own text and icon, not from a layout placed
      // inside it. With neither set, the row could become too low for its labels, so the layout's
      // height is imposed here.
      button->setMinimumHeight(line->sizeHint().height());
      // Only the PID is captured, by value; the ancestor itself belongs to the details passed in
      // and may be gone by the time of the click.
      QObject::connect(button, &QPushButton::clicked, this, [this, pid = ancestor.pid] { openAncestor_(pid); });
      column->addWidget(button);
    }
  }
  layout_->addStretch(1);
}

}  // namespace ombrelith::ui
