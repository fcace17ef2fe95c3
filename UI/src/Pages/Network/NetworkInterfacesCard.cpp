#include "UI/Pages/Network/NetworkInterfacesCard.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Network/NetworkCardParts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Pages/Network/NetworkInterfaceText.h"
#include "UI/Pages/Network/NetworkInterfacesModel.h"

namespace ombrelith::ui {

using NetworkCardParts::Ink;
using NetInterface = core::NetworkInterfaceInfo;

namespace NetworkInterfaceGroups {

Groups group(const std::vector<NetInterface>& interfaces) {
  Groups groups;
  for (const auto& info : interfaces) {
    if (info.status != NetInterface::Status::connected)
      groups.idle.push_back(info);
    else if (info.isPrimary || info.isHardware())
      groups.main.push_back(info);
    else
      groups.system.push_back(info);
  }
  return groups;
}

int columnCount(const NetInterface& info, double width, const ColumnMeasure& measure) {
  for (const int count : {3, 2}) {
    const auto columns = NetworkInterfaceText::columns(info, count);
    double needed = columnGap * static_cast<double>(columns.size() - 1);
    for (const auto& column : columns) needed += std::max(columnWidth, measure ? measure(column) : columnWidth);
    if (needed <= width) return count;
  }
  return 1;
}

void Opening::primaryIs(const std::optional<std::string>& primary) {
  if (!primary || openedPrimary) return;
  openedPrimary = true;
  open.insert(*primary);
}

void Opening::toggle(const std::string& id, bool isOpen) {
  if (isOpen)
    open.insert(id);
  else
    open.erase(id);
}

}  // namespace NetworkInterfaceGroups

namespace {

// A group's label row: a click (or Return and Space while focused) opens or
// closes it.
class InterfacesDisclosure : public QWidget {
 public:
  InterfacesDisclosure(bool open, std::function<void()> toggle) : toggle_(std::move(toggle)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    row_ = NetworkCardParts::row(8);
    setLayout(row_);
    auto* chevron =
        NetworkCardParts::label(open ? "\u25BE" : "\u25B8", Tokens::Typography::subheadline(), Ink::secondary);
    chevron->setFixedWidth(10);
    row_->addWidget(chevron);
  }
  QHBoxLayout& row() const { return *row_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) toggle_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space)
      toggle_();
    else
      QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> toggle_;
  QHBoxLayout* row_;
};

// How wide a column of sections would like to be: its widest label, the
// gap, and its widest value with its note beside it.
double interfacesIdealWidth(const std::vector<NetworkInterfaceText::Section>& sections) {
  const QFontMetricsF plain(Tokens::Typography::subheadline());
  const QFontMetricsF mono(Tokens::Typography::subheadlineMonospaced());
  const QFontMetricsF title(Tokens::Typography::subheadlineSemibold());
  double labels = 0;
  double values = 0;
  double titles = 0;
  for (const auto& section : sections) {
    titles = std::max(titles, title.horizontalAdvance(QString::fromStdString(section.title)));
    for (const auto& row : section.rows) {
      labels = std::max(labels, plain.horizontalAdvance(QString::fromStdString(row.label)));
      double value = (row.isCode ? mono : plain).horizontalAdvance(QString::fromStdString(row.value));
      if (row.note) value += 8 + plain.horizontalAdvance(QString::fromStdString(*row.note));
      values = std::max(values, value);
    }
  }
  return std::max(titles, labels + 12 + values + 2);
}

double interfacesLabelWidth(const std::vector<NetworkInterfaceText::Row>& rows) {
  const QFontMetricsF plain(Tokens::Typography::subheadline());
  double labels = 0;
  for (const auto& row : rows) labels = std::max(labels, plain.horizontalAdvance(QString::fromStdString(row.label)));
  return labels;
}

// The value, with the note beside it when both fit in `width`, else beneath.
QWidget* interfacesRowValue(const NetworkInterfaceText::Row& row, double width) {
  const auto font = row.isCode ? Tokens::Typography::subheadlineMonospaced() : Tokens::Typography::subheadline();
  const QFontMetricsF plain(Tokens::Typography::subheadline());
  double wanted = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(row.value));
  if (row.note) wanted += 8 + plain.horizontalAdvance(QString::fromStdString(*row.note));
  auto* cell = new QWidget;
  QBoxLayout* box = wanted <= width ? static_cast<QBoxLayout*>(new QHBoxLayout(cell)) : new QVBoxLayout(cell);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(wanted <= width ? 8 : 0);
  auto* value = NetworkCardParts::label(row.value, font, Ink::primary, wanted > width);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->addWidget(value);
  if (row.note)
    box->addWidget(
        NetworkCardParts::label(*row.note, Tokens::Typography::subheadline(), Ink::secondary, wanted > width));
  if (wanted <= width) box->addStretch();
  cell->setToolTip(plainToolTip(row.help));
  return cell;
}

void interfacesAddRow(QGridLayout& grid, int line, const NetworkInterfaceText::Row& row, double labelWidth,
                      double valueWidth) {
  auto* label = NetworkCardParts::label(row.label, Tokens::Typography::subheadline(), Ink::secondary);
  label->setToolTip(plainToolTip(row.help));
  label->setMinimumWidth(static_cast<int>(std::ceil(labelWidth)));
  grid.addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignTop);
  grid.addWidget(interfacesRowValue(row, valueWidth), line, 1, Qt::AlignTop);
}

}  // namespace

NetworkInterfacesCard::NetworkInterfacesCard(NetworkInterfacesModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = NetworkCardParts::label(uiText("Network interfaces"), Tokens::Typography::headline());
  header->setToolTip(plainToolTip(
      uiText("What the ifconfig command shows, in plain words. Read from this computer; nothing is sent anywhere.")));
  column->addWidget(header);
  groups_ = new QVBoxLayout;
  groups_->setContentsMargins(0, 0, 0, 0);
  groups_->setSpacing(12);
  column->addLayout(groups_);
  connect(&model_, &NetworkInterfacesModel::interfacesChanged, this, &NetworkInterfacesCard::refresh);
  refresh();
}

void NetworkInterfacesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_.start();
}

void NetworkInterfacesCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_.stop();
}

void NetworkInterfacesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void NetworkInterfacesCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The column count of an open group follows the width.
  if (!opening_.open.empty() && width() != laidOutWidth_) refresh();
}

void NetworkInterfacesCard::setOpen(const std::string& id, bool open) {
  opening_.toggle(id, open);
  refresh();
}

void NetworkInterfacesCard::refresh() {
  laidOutWidth_ = width();
  const auto& interfaces = model_.interfaces();
  std::optional<std::string> primary;
  for (const auto& info : interfaces)
    if (info.isPrimary) {
      primary = info.name;
      break;
    }
  opening_.primaryIs(primary);
  setUpdatesEnabled(false);
  discardLayoutItems(*groups_);
  const auto groups = NetworkInterfaceGroups::group(interfaces);
  for (const auto& info : groups.main) groups_->addWidget(interfaceGroup(info));
  if (!groups.system.empty())
    groups_->addWidget(summaryGroup("system", uiText("Used by %@", core::systemName()), groups.system));
  if (!groups.idle.empty()) groups_->addWidget(summaryGroup("idle", uiText("Not connected"), groups.idle));
  setUpdatesEnabled(true);
  updateGeometry();
}

QWidget* NetworkInterfacesCard::summaryGroup(const std::string& id, const std::string& label,
                                             const std::vector<NetInterface>& members) {
  const bool open = opening_.open.contains(id);
  auto* group = new QWidget;
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* header = new InterfacesDisclosure(open, [this, id, open] { setOpen(id, !open); });
  header->row().addWidget(NetworkCardParts::label(label + " (" + std::to_string(members.size()) + ")",
                                                  Tokens::Typography::subheadlineSemibold(), Ink::secondary));
  header->row().addStretch();
  column->addWidget(header);
  if (open) {
    auto* content = new QVBoxLayout;
    content->setContentsMargins(8, 0, 0, 0);
    content->setSpacing(12);
    for (const auto& info : members) content->addWidget(interfaceGroup(info));
    column->addLayout(content);
  }
  return group;
}

QWidget* NetworkInterfacesCard::interfaceGroup(const NetInterface& info) {
  const bool open = opening_.open.contains(info.name);
  auto* group = new QWidget;
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new InterfacesDisclosure(open, [this, name = info.name, open] { setOpen(name, !open); });
  auto& row = header->row();
  auto* symbol =
      NetworkCardParts::symbol(NetworkInterfaceText::symbol(info.kind), NetworkCardParts::inkColor(Ink::secondary), 16);
  auto* symbolBox = new QWidget;
  auto* symbolRow = new QHBoxLayout(symbolBox);
  symbolRow->setContentsMargins(2, 0, 2, 0);
  symbolRow->addWidget(symbol);
  symbolBox->setFixedWidth(20);
  row.addWidget(symbolBox);
  row.addWidget(NetworkCardParts::label(NetworkInterfaceText::title(info), Tokens::Typography::body()));
  row.addWidget(NetworkCardParts::label(info.name, Tokens::Typography::subheadlineMonospaced(), Ink::secondary));
  row.addSpacing(12);
  row.addStretch();
  if (const auto address = info.mainAddress()) {
    auto* label =
        new CardElidedLabel(address->value, Tokens::Typography::subheadlineMonospaced(), true, Qt::ElideMiddle);
    label->setAlignment(Qt::AlignRight);
    label->setMaximumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 4);
    row.addWidget(label, 1);
  }
  row.addWidget(
      NetworkCardParts::label(NetworkInterfaceText::statusWord(info.status), Tokens::Typography::subheadline(),
                              info.status == NetInterface::Status::connected ? Ink::primary : Ink::secondary));
  header->setToolTip(plainToolTip(NetworkInterfaceText::explanation(info.kind)));
  header->setAccessibleName(QString::fromStdString(NetworkInterfaceText::title(info) + " " + info.name));
  column->addWidget(header);
  if (!open) return group;

  auto* content = new QVBoxLayout;
  content->setContentsMargins(16, 8, 0, 8);
  content->setSpacing(12);
  content->addWidget(NetworkCardParts::label(NetworkInterfaceText::explanation(info.kind),
                                             Tokens::Typography::subheadline(), Ink::secondary, true));
  const double available = std::max(0.0, static_cast<double>(width()) - 2 * Tokens::Spacing::cardPadding() - 16 - 2);
  const auto spread =
      NetworkInterfaceText::columns(info, NetworkInterfaceGroups::columnCount(info, available, interfacesIdealWidth));
  const double share =
      std::max(NetworkInterfaceGroups::columnWidth,
               (available - NetworkInterfaceGroups::columnGap * static_cast<double>(spread.size() - 1)) /
                   static_cast<double>(spread.size()));
  auto* columns = NetworkCardParts::row(NetworkInterfaceGroups::columnGap);
  for (const auto& sections : spread) {
    std::vector<NetworkInterfaceText::Row> rows;
    for (const auto& section : sections) rows.insert(rows.end(), section.rows.begin(), section.rows.end());
    const double labelWidth = interfacesLabelWidth(rows);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int line = 0;
    for (const auto& section : sections) {
      if (line > 0) grid->addItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed), line++, 0);
      grid->addWidget(NetworkCardParts::label(section.title, Tokens::Typography::subheadlineSemibold()), line++, 0, 1,
                      2);
      for (const auto& entry : section.rows)
        interfacesAddRow(*grid, line++, entry, labelWidth, share - labelWidth - 12);
    }
    grid->setColumnStretch(1, 1);
    // The rows were fitted to the width of the last layout: they set no
    // minimum of their own, so the card can narrow and fit them again.
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    auto* holder = new QWidget;
    holder->setLayout(grid);
    holder->setMinimumWidth(static_cast<int>(NetworkInterfaceGroups::columnWidth));
    columns->addWidget(holder, 1, Qt::AlignTop);
  }
  content->addLayout(columns);
  for (const auto& flag : NetworkInterfaceText::flagRows(info)) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    const double labelWidth = interfacesLabelWidth({flag});
    interfacesAddRow(*grid, 0, flag, labelWidth, available - labelWidth - 12);
    grid->setColumnStretch(1, 1);
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    auto* holder = new QWidget;
    holder->setLayout(grid);
    content->addWidget(holder);
  }
  column->addLayout(content);
  return group;
}

}  // namespace ombrelith::ui
