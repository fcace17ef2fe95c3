/*
 * Lets the user choose what the tray item and the tray window show, through a model over the
 * preferences and a Qt pane built on it. A control writes its change through the model, and the
 * preferences observer then queues a rebuild that discards the form and creates it anew from the
 * stored values. Handlers therefore need not update other controls themselves. New readings take a
 * shorter path and only redraw the preview. The pane reports to LiveMetrics when it is shown and
 * hidden, and the two reports have to stay paired.
 */
#include "UI/Shared/MenuBar/MenuBarSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

// ---- Model -----------------------------------------------------------------

void MenuBarSettingsModel::setMode(MenuBarMode mode) {
  (void)preferences_.setText(PreferenceKey::menuBarMode, core::toString(mode));
}

// The figure and graph looks share this one entry, so a metric picked in one is also used in the
// other.
void MenuBarSettingsModel::setMetric(MenuBarMetric metric) {
  (void)preferences_.setText(PreferenceKey::menuBarMetric, core::toString(metric));
}

void MenuBarSettingsModel::setShowsGlyph(bool on) { (void)preferences_.setBool(PreferenceKey::menuBarShowsGlyph, on); }

void MenuBarSettingsModel::setGraphShowsValue(bool on) {
  (void)preferences_.setBool(PreferenceKey::menuBarGraphShowsValue, on);
}

// Without a battery its metric is left out of the choices; what is stored stays unchanged.
std::vector<MenuBarMetric> MenuBarSettingsModel::figureMetrics(bool hasBattery) {
  std::vector<MenuBarMetric> metrics;
  for (const auto metric : core::allCases<MenuBarMetric>())
    if (hasBattery || metric != MenuBarMetric::battery) metrics.push_back(metric);
  return metrics;
}

std::vector<MenuBarMetric> MenuBarSettingsModel::graphMetrics() {
  return {MenuBarMetrics::withoutTemperature.begin(), MenuBarMetrics::withoutTemperature.end()};
}

// A stored temperature shows up as cpu in the graph's picker without being overwritten.
MenuBarMetric MenuBarSettingsModel::graphSelection() const {
  return MenuBarMetrics::graphMetric(configuration().metric);
}

// Starts from the stored list, not from the state of the checkboxes. If toggled refuses the
// change, the old list is written back.
void MenuBarSettingsModel::toggleStacked(MenuBarMetric metric, bool on) {
  const auto next = MenuBarMetrics::toggled(metric, on, configuration().stacked);
  (void)preferences_.setText(PreferenceKey::menuBarStackedMetrics, MenuBarMetrics::stackedText(next));
}

// A listed metric stays enabled even when the list is full, as it must be possible to turn it off.
// Others are enabled only while there is room, which matches what toggled accepts.
bool MenuBarSettingsModel::stackedToggleEnabled(MenuBarMetric metric) const {
  const auto list = configuration().stacked;
  return std::find(list.begin(), list.end(), metric) != list.end() || list.size() < MenuBarMetrics::stackedLimit;
}

// Parses the stored text at each call. A change to the layout is therefore a full round: read it,
// alter the copy and write the whole of it back through store.
CompactLayout MenuBarSettingsModel::layout() const {
  return CompactLayout::fromText(PreferenceRead::text(preferences_, PreferenceKey::compactLayout, ""));
}

void MenuBarSettingsModel::store(const CompactLayout& layout) {
  (void)preferences_.setText(PreferenceKey::compactLayout, layout.text());
}

// Hidden overview rows have an entry of their own, while their order is part of the compact
// layout. That is why resetLayout leaves this set alone.
std::set<OverviewRow> MenuBarSettingsModel::hiddenRows() const {
  return hiddenOverviewRows(PreferenceRead::text(preferences_, PreferenceKey::overviewHiddenRows, ""));
}

// The order comes from the layout and the flag from the hidden set. The battery row is skipped on
// a computer without one, but keeps its place in the stored order.
std::vector<std::pair<OverviewRow, bool>> MenuBarSettingsModel::rows(bool hasBattery) const {
  const auto hidden = hiddenRows();
  std::vector<std::pair<OverviewRow, bool>> rows;
  for (const auto row : layout().rows)
    if (hasBattery || row != OverviewRow::battery) rows.emplace_back(row, !hidden.contains(row));
  return rows;
}

// Reads the whole set, changes one row and writes the set back, so the other rows keep their
// state. Repeating a call does no harm, since erasing an absent row or inserting a present one
// changes nothing.
void MenuBarSettingsModel::setRowShown(OverviewRow row, bool shown) {
  auto hidden = hiddenRows();
  if (shown)
    hidden.erase(row);
  else
    hidden.insert(row);
  (void)preferences_.setText(PreferenceKey::overviewHiddenRows, hiddenOverviewRowsText(hidden));
}

void MenuBarSettingsModel::moveRow(OverviewRow row, int offset) { store(layout().moving(row, offset)); }

std::vector<std::pair<CompactSection, bool>> MenuBarSettingsModel::sections() const {
  const auto stored = layout();
  std::vector<std::pair<CompactSection, bool>> sections;
  // Hidden sections are listed too, with false, or there would be no checkbox to bring them back.
  for (const auto section : stored.sections) sections.emplace_back(section, !stored.hiddenSections.contains(section));
  return sections;
}

void MenuBarSettingsModel::setSectionShown(CompactSection section, bool shown) {
  auto stored = layout();
  if (shown)
    stored.hiddenSections.erase(section);
  else
    stored.hiddenSections.insert(section);
  store(stored);
}

void MenuBarSettingsModel::moveSection(CompactSection section, int offset) { store(layout().moving(section, offset)); }

// Compares the written form, so a layout that was stored but equals the default offers no reset.
bool MenuBarSettingsModel::showsReset() const { return layout().text() != CompactLayout{}.text(); }

void MenuBarSettingsModel::resetLayout() { store(CompactLayout{}); }

// ---- Pane ------------------------------------------------------------------

namespace {

QLabel* settingsText(const std::string& text, const QColor& color, bool wraps = true) {
  auto* label = new QLabel(QString::fromStdString(text));
  // Keeps Qt from guessing the format, so a text with markup characters appears as written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wraps);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QLabel* settingsHeader(const std::string& text, ColorScheme scheme) {
  auto* label = settingsText(text, Tokens::Colors::label(scheme), false);
  label->setFont(Tokens::Typography::headline());
  return label;
}

// A capsule in the quaternary fill behind the preview picture.
class SettingsCapsule : public QLabel {
 public:
  // The side margins keep the picture clear of the rounded ends. The fixed height of 24 gives the
  // ends a radius of 12.
  explicit SettingsCapsule(ColorScheme scheme) : scheme_(scheme) {
    setContentsMargins(10, 1, 10, 1);
    setFixedHeight(24);
    setAlignment(Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner scope ends this painter before QLabel paints the picture on top, since a widget
      // can have only one active painter at a time.
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Tokens::Colors::quaternaryFill(scheme_));
      painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QLabel::paintEvent(event);
  }

 private:
  ColorScheme scheme_;
};

}  // namespace

// Keeps references to the metrics and the preferences, so both must outlive the pane.
MenuBarSettingsPane::MenuBarSettingsPane(LiveMetrics& metrics, core::Preferences& preferences, ColorScheme scheme,
                                         QWidget* parent)
    : QWidget(parent), metrics_(metrics), preferences_(preferences), model_(preferences), scheme_(scheme) {
  setPalette(Tokens::Colors::palette(scheme_));
  setAutoFillBackground(true);
  form_ = new QVBoxLayout(this);
  form_->setContentsMargins(20, 20, 20, 20);
  form_->setSpacing(static_cast<int>(Tokens::Spacing::s));
  connect(&metrics_, &LiveMetrics::menuBarChanged, this, &MenuBarSettingsPane::redrawPreview);
  connect(&metrics_, &LiveMetrics::hardwareChanged, this, &MenuBarSettingsPane::rebuild);
  subscription_ = preferences_.observe("", [this](const std::string&) {
    // Queued, because the notice can come from within a click on a control that rebuild would
    // delete. It also brings the work to the pane's own thread, and Qt drops a queued call whose
    // receiver is gone.
    QMetaObject::invokeMethod(this, &MenuBarSettingsPane::rebuild, Qt::QueuedConnection);
  });
  rebuild();
}

// By the time the base class hides the widget, the hideEvent of this class can no longer be
// reached. A pane destroyed while visible therefore has to sign off here.
MenuBarSettingsPane::~MenuBarSettingsPane() {
  if (isVisible()) metrics_.setVisible(false, LiveMetrics::Surface::settings);
}

void MenuBarSettingsPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  metrics_.setVisible(true, LiveMetrics::Surface::settings);
}

void MenuBarSettingsPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  metrics_.setVisible(false, LiveMetrics::Surface::settings);
}

void MenuBarSettingsPane::redrawPreview() {
  // There is no label before the first rebuild has made one, nor while a rebuild is replacing it.
  if (!previewLabel_) return;
  const auto configuration = model_.configuration();
  const QColor ink = Tokens::Colors::label(scheme_);
  // The icon look has no picture from render, so the square one is used. Both branches produce
  // images at scale 2, which the label shows at their size in points.
  if (configuration.mode == MenuBarMode::icon)
    preview_ = MenuBarIcon::squareImage(configuration, *metrics_.menuBar(), metrics_.strain(), ink, 22, 2);
  else
    preview_ = MenuBarIcon::render(configuration, *metrics_.menuBar(), ink).image2x;
  previewLabel_->setPixmap(QPixmap::fromImage(preview_));
  // A picture tells a screen reader nothing, so the label is named with the words the tray item
  // itself would use.
  previewLabel_->setAccessibleName(QString::fromStdString(
      configuration.mode == MenuBarMode::icon ? MenuBarIcon::spokenIconLabel(metrics_.strain())
                                              : MenuBarIcon::spokenLabel(configuration, *metrics_.menuBar())));
}

void MenuBarSettingsPane::rebuild() {
  discardLayoutItems(*form_);
  // The old label goes away with the discarded items, so the pointer is cleared at once and
  // redrawPreview cannot reach it.
  previewLabel_ = nullptr;
  const auto configuration = model_.configuration();
  const bool hasBattery = metrics_.hardware().hasBattery;
  const QColor secondary = Tokens::Colors::secondaryLabel(scheme_);
  const auto toggle = [this](const std::string& title, bool on, auto onChange) {
    auto* box = new QCheckBox(QString::fromStdString(title));
    // Set before the signal is connected, so that filling in the stored state does not write it
    // back as a change.
    box->setChecked(on);
    connect(box, &QCheckBox::toggled, this, onChange);
    form_->addWidget(box);
    return box;
  };
  const auto moveMenu = [this](QWidget* target, auto move) {
    // Without this policy the widget does not emit customContextMenuRequested.
    target->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(target, &QWidget::customContextMenuRequested, this, [this, target, move](QPoint at) {
      // Not waited for: the pane rebuilds while a menu is up, and a wait
      // would return into the event of a row deleted meanwhile.
      auto* menu = new QMenu(this);
      // The menu belongs to the pane, not to the row, so it survives a rebuild and has to delete
      // itself on closing.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->addAction(QString::fromStdString(uiText("Move Up")), [move] { move(-1); });
      menu->addAction(QString::fromStdString(uiText("Move Down")), [move] { move(1); });
      menu->popup(target->mapToGlobal(at));
    });
  };

  // The look and its preview.
  auto* modes = new QHBoxLayout;
  modes->setSpacing(0);
  modes->addWidget(settingsText(uiText("Tray item"), Tokens::Colors::label(scheme_), false));
  modes->addStretch(1);
  auto* group = new QButtonGroup(this);
  for (const auto mode : core::allCases<MenuBarMode>()) {
    auto* button = new QPushButton(QString::fromStdString(MenuBarModes::title(mode)));
    button->setCheckable(true);
    button->setChecked(mode == configuration.mode);
    group->addButton(button);
    // Uses clicked, not toggled, so that only the user's press stores a look, and not the group
    // unchecking the previous button.
    connect(button, &QPushButton::clicked, this, [this, mode] { model_.setMode(mode); });
    modes->addWidget(button);
  }
  form_->addLayout(modes);
  auto* previewRow = new QHBoxLayout;
  previewRow->addWidget(settingsText(uiText("Preview"), Tokens::Colors::label(scheme_), false));
  previewRow->addStretch(1);
  previewLabel_ = new SettingsCapsule(scheme_);
  previewRow->addWidget(previewLabel_);
  form_->addLayout(previewRow);
  form_->addWidget(settingsText(MenuBarModes::detail(configuration.mode), secondary));
  if (const auto note = MenuBarModes::idleCostNote(configuration.mode))
    form_->addWidget(settingsText(*note, secondary));
  // Needs the new label in place, and fills it at once so that the preview is not empty until the
  // next reading.
  redrawPreview();

  // The look's own settings.
  const auto metricPicker = [this](const std::vector<MenuBarMetric>& choices, MenuBarMetric selected) {
    auto* row = new QHBoxLayout;
    row->addWidget(settingsText(uiText("Metric"), Tokens::Colors::label(scheme_), false));
    auto* picker = new QComboBox;
    for (const auto metric : choices) {
      // The metric travels as item data, because the position in the list differs from the enum
      // value wherever a metric is left out.
      picker->addItem(QString::fromStdString(MenuBarMetrics::title(metric)), static_cast<int>(metric));
      // Qt makes the first added item current, so that one stays selected if the wanted metric is
      // not among the choices.
      if (metric == selected) picker->setCurrentIndex(picker->count() - 1);
    }
    // This signal comes only from a choice by the user, so selecting the stored item above writes
    // nothing.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
      model_.setMetric(static_cast<MenuBarMetric>(picker->itemData(index).toInt()));
    });
    row->addWidget(picker, 1);
    form_->addLayout(row);
  };
  const auto glyphToggle = [&] {
    toggle(uiText("Show the Ombrelith symbol"), configuration.showsGlyph,
           [this](bool on) { model_.setShowsGlyph(on); });
  };
  switch (configuration.mode) {
    case MenuBarMode::icon:
      break;
    case MenuBarMode::figure:
      metricPicker(MenuBarSettingsModel::figureMetrics(hasBattery), configuration.metric);
      glyphToggle();
      break;
    case MenuBarMode::graph:
      // Takes the mapped selection, since the graph's choices leave out temperature.
      metricPicker(MenuBarSettingsModel::graphMetrics(), model_.graphSelection());
      toggle(uiText("Show the current figure"), configuration.graphShowsValue,
             [this](bool on) { model_.setGraphShowsValue(on); });
      glyphToggle();
      break;
    case MenuBarMode::stacked:
      form_->addWidget(settingsHeader(uiText("Metrics"), scheme_));
      for (const auto metric : MenuBarSettingsModel::figureMetrics(hasBattery)) {
        const auto& list = configuration.stacked;
        auto* box = toggle(MenuBarMetrics::title(metric), std::find(list.begin(), list.end(), metric) != list.end(),
                           [this, metric](bool on) { model_.toggleStacked(metric, on); });
        // Follows the stored list. Each change rebuilds the pane, so the remaining boxes are
        // disabled as soon as the list is full and enabled again when a place is free.
        box->setEnabled(model_.stackedToggleEnabled(metric));
      }
      glyphToggle();
      form_->addWidget(settingsText(uiText("One to four, left to right in this order."), secondary));
      break;
  }

  // The tray window's overview rows.
  form_->addSpacing(static_cast<int>(Tokens::Spacing::m));
  form_->addWidget(settingsHeader(uiText("Tray window"), scheme_));
  for (const auto& [row, shown] : model_.rows(hasBattery)) {
    // The handlers copy row, as they run long after the loop and its list are gone.
    auto* box = toggle(overviewRowTitle(row), shown, [this, row](bool on) { model_.setRowShown(row, on); });
    moveMenu(box, [this, row](int offset) { model_.moveRow(row, offset); });
  }
  form_->addWidget(settingsText(
      uiText("The rows on the window's Overview. What each figure shows is in General \u2192 Figures."), secondary));

  // Its sections.
  form_->addSpacing(static_cast<int>(Tokens::Spacing::m));
  for (const auto& [section, shown] : model_.sections()) {
    auto* box = toggle(CompactSections::title(section), shown,
                       [this, section](bool on) { model_.setSectionShown(section, on); });
    // Sections get the same pair of controls as rows: the box shows or hides, and the menu moves
    // by -1 for up and 1 for down.
    moveMenu(box, [this, section](int offset) { model_.moveSection(section, offset); });
  }
  // Offered only while the layout differs from the default; the rebuild after a reset takes the
  // button away again.
  if (model_.showsReset()) {
    auto* reset = new QPushButton(QString::fromStdString(uiText("Back to the Defaults")));
    connect(reset, &QPushButton::clicked, this, [this] { model_.resetLayout(); });
    form_->addWidget(reset, 0, Qt::AlignLeft);
  }
  form_->addWidget(settingsText(uiText("Drag rows in the window itself to reorder them, or right-click one here. "
                                       "Right-click a section to move it."),
                                secondary));
  // Takes up the spare height, so the controls stay together at the top of a tall pane.
  form_->addStretch(1);
}

}  // namespace ombrelith::ui
