#include "UI/Pages/Network/NetworkInterfacesCard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <functional>
#include <QVBoxLayout>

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
    if (info.status != NetInterface::Status::connected) groups.idle.push_back(info);
    else if (info.isPrimary || info.isHardware()) groups.main.push_back(info);
    else groups.system.push_back(info);
  }
  return groups;
}

int columnCount(const NetInterface& info, double width) {
  for (const int count : {3, 2}) {
    const auto n = static_cast<double>(NetworkInterfaceText::columns(info, count).size());
    if (n * columnWidth + (n - 1) * columnGap <= width) return count;
  }
  return 1;
}

void Opening::primaryIs(const std::optional<std::string>& primary) {
  if (!primary || openedPrimary) return;
  openedPrimary = true;
  open.insert(*primary);
}

void Opening::toggle(const std::string& id, bool isOpen) {
  if (isOpen) open.insert(id);
  else open.erase(id);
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
    auto* chevron = NetworkCardParts::label(open ? "\u25BE" : "\u25B8", Tokens::Typography::subheadline(),
                                            Ink::secondary);
    chevron->setFixedWidth(10);
    row_->addWidget(chevron);
  }
  QHBoxLayout& row() const { return *row_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) toggle_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) toggle_();
    else QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> toggle_;
  QHBoxLayout* row_;
};

QWidget* interfacesRowValue(const NetworkInterfaceText::Row& row) {
  auto* cell = new QWidget;
  auto* flow = new QHBoxLayout(cell);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(8);
  const auto font = row.isCode ? Tokens::Typography::subheadlineMonospaced() : Tokens::Typography::subheadline();
  auto* value = NetworkCardParts::label(row.value, font);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value->setWordWrap(true);
  flow->addWidget(value);
  if (row.note) flow->addWidget(NetworkCardParts::label(*row.note, Tokens::Typography::subheadline(), Ink::secondary));
  flow->addStretch();
  cell->setToolTip(plainToolTip(row.help));
  return cell;
}

void interfacesAddRow(QGridLayout& grid, int line, const NetworkInterfaceText::Row& row) {
  auto* label = NetworkCardParts::label(row.label, Tokens::Typography::subheadline(), Ink::secondary);
  label->setToolTip(plainToolTip(row.help));
  grid.addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignTop);
  grid.addWidget(interfacesRowValue(row), line, 1, Qt::AlignTop);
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
  auto* symbol = NetworkCardParts::symbol(NetworkInterfaceText::symbol(info.kind),
                                          NetworkCardParts::inkColor(Ink::secondary), 16);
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
    auto* label = new CardElidedLabel(address->value, Tokens::Typography::subheadlineMonospaced(), true,
                                      Qt::ElideMiddle);
    label->setAlignment(Qt::AlignRight);
    label->setMaximumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 4);
    row.addWidget(label, 1);
  }
  row.addWidget(NetworkCardParts::label(NetworkInterfaceText::statusWord(info.status), Tokens::Typography::subheadline(),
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
  const double available = std::max(0, width() - 2 * static_cast<int>(Tokens::Spacing::cardPadding()) - 40);
  auto* columns = NetworkCardParts::row(NetworkInterfaceGroups::columnGap);
  for (const auto& sections : NetworkInterfaceText::columns(info, NetworkInterfaceGroups::columnCount(info, available))) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    int line = 0;
    for (const auto& section : sections) {
      auto* title = NetworkCardParts::label(section.title, Tokens::Typography::subheadlineSemibold());
      if (line > 0) title->setContentsMargins(0, 12, 0, 0);
      grid->addWidget(title, line++, 0, 1, 2);
      for (const auto& entry : section.rows) interfacesAddRow(*grid, line++, entry);
    }
    grid->setColumnStretch(1, 1);
    auto* holder = new QWidget;
    holder->setLayout(grid);
    holder->setMinimumWidth(static_cast<int>(NetworkInterfaceGroups::columnWidth));
    columns->addWidget(holder, 1, Qt::AlignTop);
  }
  content->addLayout(columns);
  for (const auto& flag : NetworkInterfaceText::flagRows(info)) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    interfacesAddRow(*grid, 0, flag);
    grid->setColumnStretch(1, 1);
    content->addLayout(grid);
  }
  column->addLayout(content);
  return group;
}

}  // namespace ombrelith::ui
