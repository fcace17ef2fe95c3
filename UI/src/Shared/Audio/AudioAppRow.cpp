/*
 * Provides the controls for one app's audio: mute, volume, output device and reset. User input
 * goes straight to the model, while new state comes in through display, which hands it to
 * refreshControls; signals are blocked there so that showing a state doesn't send it back as a
 * command. The same seven widgets are laid out by arrange in one line or two, and resizeEvent asks
 * for a switch when the width crosses oneLineWidth. The row keeps using the model from its signal
 * handlers, so the model must outlive it.
 */
#include "UI/Shared/Audio/AudioAppRow.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui {

namespace AudioRowTexts {

std::string volumeText(const core::AudioClient& client) {
  // An app's audio is muted.
  if (client.isMuted) return uiText("Muted");
  // The volume is a fraction, so 0.5 reads as 50 percent.
  return core::Formatters::percent(client.volume * 100, 0);
}

std::string nameHelp(const std::string& name, std::size_t processes) {
  // A count is added from two processes up; with one or none the plain name is enough.
  if (processes < 2) return name;
  return uiText("%@ (%lld processes)", name, static_cast<std::int64_t>(processes));
}

std::string muteHelp(const std::string& name, bool muted) {
  return muted ? uiText("Unmute %@", name) : uiText("Mute %@", name);
}

std::string outputHelp(const std::string& name, bool disconnected) {
  if (disconnected) return uiText("That device isn't connected. %@ plays on the system default until it's back.", name);
  return uiText("Where %@ plays", name);
}

std::string resetHelp(const std::string& name) {
  return uiText("Back to 100%%, unmuted, on the system default, and forget %@", name);
}

bool isDisconnected(const core::AudioClient& client, const std::vector<core::AudioOutputDevice>& devices) {
  // Without a chosen device the app follows the system default, which never counts as
  // disconnected.
  if (!client.outputDeviceUID) return false;
  return std::none_of(devices.begin(), devices.end(),
                      [&](const auto& device) { return device.uid == *client.outputDeviceUID; });
}

bool canReset(const core::AudioClient& client) { return !client.setting().isUntouched(); }

}  // namespace AudioRowTexts

namespace {

// QSlider works in integers, so the fraction from 0 to 1 is spread over 1000 steps: position 755
// stands for a volume of 0.755.
constexpr int sliderSteps = 1000;

QIcon audioRowIcon(std::string_view symbol, ColorScheme scheme) {
  QPixmap pixmap(32, 32);
  // At a ratio of 2 the 32 pixel pixmap covers 16 by 16 logical units, which is the rectangle
  // painted below.
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, symbol, QRectF(0, 0, 16, 16), Tokens::Colors::label(scheme));
  // The painter has to let go of the pixmap before the icon takes a copy of it.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

// Adds up the seven widgets and the six gaps between them. The gap of 12 has to match the
// horizontal spacing arrange sets for one line, or the switch would happen at a width where the
// line doesn't fit.
int AudioAppRow::oneLineWidth() {
  constexpr int spacing = 12;
  constexpr int button = 28;  // the mute and reset buttons
  return iconSize + oneLineNameWidth + button + sliderMinimumWidth + figureWidth + oneLineOutputWidth + button +
         6 * spacing;
}

AudioAppRow::AudioAppRow(PerAppAudioModel::Row row, core::AppIdentity identity,
                         std::vector<core::AudioOutputDevice> devices, PerAppAudioModel& model, bool compact,
                         ColorScheme scheme, QWidget* parent)
    : QWidget(parent),
      row_(std::move(row)),
      identity_(std::move(identity)),
      devices_(std::move(devices)),
      model_(model),
      compact_(compact),
      scheme_(scheme) {
  icon_ = new AppIconView(identity_, iconSize, this);
  icon_->setFixedSize(iconSize, iconSize);
  // A long name is cut with an ellipsis; the whole name is its tooltip.
  name_ = new CardElidedLabel(identity_.name, Tokens::Typography::body(), false, Qt::ElideRight);
  name_->setParent(this);

  mute_ = new QToolButton(this);
  mute_->setCheckable(true);
  mute_->setAutoRaise(true);
  mute_->setFixedWidth(iconSize + 4);
  // The toggled signal also fires when code calls setChecked, which is why refreshControls blocks
  // it.
  connect(mute_, &QToolButton::toggled, this, [this](bool muted) { model_.setMuted(muted, row_); });

  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setRange(0, sliderSteps);
  slider_->setMinimumWidth(sliderMinimumWidth);
  slider_->setAccessibleName(QString::fromStdString(uiText("Volume")));
  // Fires on every change of value, so dragging updates the model continuously unless tracking is
  // turned off.
  connect(slider_, &QSlider::valueChanged, this,
          [this](int value) { model_.setVolume(static_cast<double>(value) / sliderSteps, row_); });

  figure_ = new QLabel(this);
  figure_->setFont(cardDigitsFont(Tokens::Typography::body()));
  // Wide enough for "Muted" as well as "100%" in this font.
  const QFontMetrics metrics(figure_->font());
  figure_->setFixedWidth(std::max({figureWidth, metrics.horizontalAdvance(QString::fromStdString(uiText("Muted"))) + 2,
                                   metrics.horizontalAdvance(QStringLiteral("100%")) + 2}));
  figure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  output_ = new QComboBox(this);
  // Audio output device.
  output_->setAccessibleName(QString::fromStdString(uiText("Output")));
  output_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // QComboBox sends activated only for a choice by the user, not for setCurrentIndex. The system
  // default entry carries an empty uid, which becomes nullopt for the model.
  connect(output_, &QComboBox::activated, this, [this](int index) {
    const QString uid = output_->itemData(index).toString();
    model_.setOutputDevice(uid.isEmpty() ? std::nullopt : std::optional<std::string>(uid.toStdString()), row_);
  });

  reset_ = new QToolButton(this);
  reset_->setAutoRaise(true);
  reset_->setIcon(audioRowIcon("arrow.counterclockwise", scheme_));
  // Reset an app's audio settings.
  reset_->setAccessibleName(QString::fromStdString(uiText("Reset")));
  connect(reset_, &QToolButton::clicked, this, [this] { model_.reset(row_); });

  refreshControls();
  // The width here may not yet be the one a parent layout gives; resizeEvent corrects the
  // arrangement later. A compact row starts with two lines and keeps them.
  arrange(!compact_ && width() >= oneLineWidth());
}

void AudioAppRow::display(PerAppAudioModel::Row row, core::AppIdentity identity,
                          std::vector<core::AudioOutputDevice> devices) {
  // Unchanged data leaves the widgets alone, which makes frequent calls cheap.
  if (row == row_ && identity == identity_ && devices == devices_) return;
  row_ = std::move(row);
  identity_ = std::move(identity);
  devices_ = std::move(devices);
  refreshControls();
}

void AudioAppRow::refreshControls() {
  const auto& client = row_.client;
  const std::string& name = identity_.name;
  name_->setText(QString::fromStdString(name));
  name_->setToolTip(plainToolTip(AudioRowTexts::nameHelp(name, row_.pids.size())));

  {
    const QSignalBlocker block(mute_);
    mute_->setChecked(client.isMuted);
  }
  mute_->setIcon(audioRowIcon(client.isMuted ? "speaker.slash.fill" : "speaker.wave.2.fill", scheme_));
  mute_->setText(QString::fromStdString(client.isMuted ? uiText("Unmute") : uiText("Mute")));
  mute_->setToolTip(plainToolTip(AudioRowTexts::muteHelp(name, client.isMuted)));
  mute_->setAccessibleName(mute_->toolTip());

  // A slider in the user's hand keeps where the hand put it.
  if (!slider_->isSliderDown()) {
    const QSignalBlocker block(slider_);
    // Values outside 0 to 1 are clamped first, then rounded to the nearest step: 0.7556 becomes
    // 756.
    slider_->setValue(static_cast<int>(std::lround(std::clamp(client.volume, 0.0, 1.0) * sliderSteps)));
  }
  const std::string volume = AudioRowTexts::volumeText(client);
  slider_->setAccessibleDescription(QString::fromStdString(volume));
  figure_->setText(QString::fromStdString(volume));
  setCardLabelSecondary(*figure_, client.isMuted);

  const bool disconnected = AudioRowTexts::isDisconnected(client, devices_);
  // The entries are built again only when they change: an open menu stays.
  QStringList entries;
  // Uid and name both go into the comparison, so a renamed device rebuilds the menu too. A
  // disconnected choice adds its bare uid, so the menu also changes when the chosen device goes
  // away or comes back.
  for (const auto& device : devices_) entries << QString::fromStdString(device.uid + '\n' + device.name);
  if (disconnected) entries << QString::fromStdString(*client.outputDeviceUID);
  if (entries != outputEntries_) {
    outputEntries_ = entries;
    const QSignalBlocker block(output_);
    output_->clear();
    // The system's default audio output.
    output_->addItem(QString::fromStdString(uiText("System default")), QString());
    output_->insertSeparator(1);
    for (const auto& device : devices_)
      output_->addItem(QString::fromStdString(device.name), QString::fromStdString(device.uid));
    // Keeps the user's choice visible and selectable while its device is absent, since the list of
    // devices no longer has it.
    if (disconnected)
      output_->addItem(QString::fromStdString(uiText("Disconnected device")),
                       QString::fromStdString(*client.outputDeviceUID));
  }
  {
    const QSignalBlocker block(output_);
    // Without a chosen device the search is for the empty uid of the system default entry. A uid
    // that isn't found gives -1, which the next line turns into index 0, the same entry.
    const int selected = output_->findData(QString::fromStdString(client.outputDeviceUID.value_or("")));
    output_->setCurrentIndex(std::max(selected, 0));
  }
  output_->setToolTip(plainToolTip(AudioRowTexts::outputHelp(name, disconnected)));

  reset_->setEnabled(AudioRowTexts::canReset(client));
  reset_->setToolTip(plainToolTip(AudioRowTexts::resetHelp(name)));
}

void AudioAppRow::arrange(bool oneLine) {
  // The check for a layout lets the very first call through, whatever oneLine_ holds by then.
  if (layout_ && oneLine == oneLine_) return;
  oneLine_ = oneLine;
  if (!layout_) {
    layout_ = new QGridLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // The width decides the arrangement, never the other way round.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
  }
  // Only takes the widgets out of the grid; they stay children of the row and keep their state and
  // connections. On the first call there is nothing to take out.
  for (QWidget* each : std::initializer_list<QWidget*>{icon_, name_, mute_, slider_, figure_, output_, reset_})
    layout_->removeWidget(each);
  // Column stretch outlives the widgets, so without this the stretch of the previous arrangement
  // (column 3 or column 1) would stay in force.
  for (int column = 0; column < 7; ++column) layout_->setColumnStretch(column, 0);
  if (oneLine) {
    layout_->setHorizontalSpacing(12);
    layout_->setVerticalSpacing(0);
    name_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    name_->setFixedWidth(oneLineNameWidth);
    output_->setFixedWidth(oneLineOutputWidth);
    QWidget* const line[] = {icon_, name_, mute_, slider_, figure_, output_, reset_};
    for (int column = 0; column < 7; ++column) layout_->addWidget(line[column], 0, column, Qt::AlignVCenter);
    // Spare width goes to the slider; the name and output widths are fixed here.
    layout_->setColumnStretch(3, 1);
  } else {
    layout_->setHorizontalSpacing(8);
    layout_->setVerticalSpacing(4);
    // With the Ignored policy a long name doesn't ask for more room; it takes what the column
    // offers.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The fixed widths of the one-line form set both minimum and maximum, so both have to be
    // replaced here, for the name and for the output chooser.
    name_->setMinimumWidth(40);
    name_->setMaximumWidth(QWIDGETSIZE_MAX);
    output_->setMinimumWidth(0);
    output_->setMaximumWidth(compactOutputWidth);
    // Icon, name, output and reset; below them mute, slider and figure.
    layout_->addWidget(icon_, 0, 0);
    // Both lines share seven columns. Above, the name spans 1 to 3, the output 4 and 5, and reset
    // takes 6; below, the slider spans 1 to 4 and the figure 5 and 6.
    layout_->addWidget(name_, 0, 1, 1, 3);
    layout_->addWidget(output_, 0, 4, 1, 2, Qt::AlignRight);
    layout_->addWidget(reset_, 0, 6);
    layout_->addWidget(mute_, 1, 0);
    layout_->addWidget(slider_, 1, 1, 1, 4);
    layout_->addWidget(figure_, 1, 5, 1, 2);
    layout_->setColumnStretch(1, 1);
  }
}

// While a wide row is in one line, its layout needs more than the two-line form does. Reporting
// that larger minimum would keep a parent layout from shrinking the row below oneLineWidth, and
// the switch to two lines would never come.
QSize AudioAppRow::minimumSizeHint() const {
  // However wide one line is, the row can always fall back to two.
  const QSize laid = QWidget::minimumSizeHint();
  return compact_ ? laid : QSize(std::min(laid.width(), twoLineMinimumWidth), laid.height());
}

void AudioAppRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Does nothing while the width stays on the same side of the threshold; compact rows ignore it
  // altogether.
  if (compact_ || (event->size().width() >= oneLineWidth()) == oneLine_) return;
  // Layouts are not replaced while one of them is handling this event.
  QMetaObject::invokeMethod(
      this, [this] { arrange(width() >= oneLineWidth()); }, Qt::QueuedConnection);
}

}  // namespace ombrelith::ui
