#include "UI/Pages/Network/NetworkInterfacesCard.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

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

// What one interface's group shows, worked out before a widget is made, so
// that a refresh can tell whether the widgets it has still fit.
struct InterfaceGroupPlan {
  struct Grid {
    double labelWidth = 0;
    std::vector<NetworkInterfaceText::Section> sections;
    std::vector<bool> beside;  // a row at a time: its note beside its value, else beneath
  };
  std::string name;
  NetInterface::Kind kind = NetInterface::Kind::other;
  std::string title;
  std::optional<std::string> address;
  NetInterface::Status status = NetInterface::Status::off;
  bool open = false;
  std::vector<Grid> columns;  // the sections spread side by side
  std::vector<Grid> flags;    // each flag row across the whole width

  // Every row, columns first, in the order the widgets are made.
  std::vector<const NetworkInterfaceText::Row*> rows() const {
    std::vector<const NetworkInterfaceText::Row*> all;
    for (const auto* grids : {&columns, &flags})
      for (const auto& grid : *grids)
        for (const auto& section : grid.sections)
          for (const auto& row : section.rows) all.push_back(&row);
    return all;
  }
};

// Whether the value and its note fit side by side in `width`.
bool interfacesFitsBeside(const NetworkInterfaceText::Row& row, double width) {
  const auto font = row.isCode ? Tokens::Typography::subheadlineMonospaced() : Tokens::Typography::subheadline();
  double wanted = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(row.value));
  if (row.note)
    wanted += 8 + QFontMetricsF(Tokens::Typography::subheadline()).horizontalAdvance(QString::fromStdString(*row.note));
  return wanted <= width;
}

InterfaceGroupPlan::Grid interfacesGrid(std::vector<NetworkInterfaceText::Section> sections, double width) {
  InterfaceGroupPlan::Grid grid;
  std::vector<NetworkInterfaceText::Row> rows;
  for (const auto& section : sections) rows.insert(rows.end(), section.rows.begin(), section.rows.end());
  grid.labelWidth = interfacesLabelWidth(rows);
  for (const auto& row : rows) grid.beside.push_back(interfacesFitsBeside(row, width - grid.labelWidth - 12));
  grid.sections = std::move(sections);
  return grid;
}

// `available` is the width inside the card's padding.
InterfaceGroupPlan interfacesPlan(const NetInterface& info, bool open, double available) {
  InterfaceGroupPlan plan;
  plan.name = info.name;
  plan.kind = info.kind;
  plan.title = NetworkInterfaceText::title(info);
  if (const auto address = info.mainAddress()) plan.address = address->value;
  plan.status = info.status;
  plan.open = open;
  if (!open) return plan;
  const double inside = std::max(0.0, available - 16 - 2);
  auto spread =
      NetworkInterfaceText::columns(info, NetworkInterfaceGroups::columnCount(info, inside, interfacesIdealWidth));
  const double share = std::max(NetworkInterfaceGroups::columnWidth,
                                (inside - NetworkInterfaceGroups::columnGap * static_cast<double>(spread.size() - 1)) /
                                    static_cast<double>(spread.size()));
  for (auto& sections : spread) plan.columns.push_back(interfacesGrid(std::move(sections), share));
  for (auto& flag : NetworkInterfaceText::flagRows(info))
    plan.flags.push_back(interfacesGrid({{flag.id, {}, {std::move(flag)}}}, inside));
  return plan;
}

bool interfacesSameShape(const InterfaceGroupPlan::Grid& a, const InterfaceGroupPlan::Grid& b) {
  if (a.labelWidth != b.labelWidth || a.beside != b.beside || a.sections.size() != b.sections.size()) return false;
  for (std::size_t s = 0; s < a.sections.size(); ++s) {
    const auto& one = a.sections[s];
    const auto& other = b.sections[s];
    if (one.title != other.title || one.rows.size() != other.rows.size()) return false;
    for (std::size_t r = 0; r < one.rows.size(); ++r)
      if (one.rows[r].id != other.rows[r].id || one.rows[r].label != other.rows[r].label ||
          one.rows[r].isCode != other.rows[r].isCode || one.rows[r].note.has_value() != other.rows[r].note.has_value())
        return false;
  }
  return true;
}

// Alike in everything but the texts a refresh may change in place: the
// header's address, and each row's value, note and help.
bool interfacesSameShape(const InterfaceGroupPlan& a, const InterfaceGroupPlan& b) {
  const auto sameGrids = [](const std::vector<InterfaceGroupPlan::Grid>& x,
                            const std::vector<InterfaceGroupPlan::Grid>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                      [](const auto& one, const auto& other) { return interfacesSameShape(one, other); });
  };
  return a.name == b.name && a.kind == b.kind && a.title == b.title && a.address.has_value() == b.address.has_value() &&
         a.status == b.status && a.open == b.open && sameGrids(a.columns, b.columns) && sameGrids(a.flags, b.flags);
}

void interfacesSetText(QLabel& label, const std::string& text) {
  const QString shown = QString::fromStdString(text);
  if (label.text() != shown) label.setText(shown);
}

}  // namespace

// One interface: its label row, and when open its sections and flags.
class NetworkInterfaceGroupView : public QWidget {
 public:
  NetworkInterfaceGroupView(InterfaceGroupPlan plan, std::function<void()> toggle) : plan_(std::move(plan)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header(std::move(toggle)));
    if (plan_.open) column->addLayout(content());
  }

  const std::string& name() const { return plan_.name; }

  // Shows `plan`'s texts when it has the shape of the plan shown (nothing
  // changes and the answer is false when not).
  bool take(InterfaceGroupPlan plan) {
    if (!interfacesSameShape(plan_, plan)) return false;
    if (address_ && plan.address && plan.address != plan_.address) {
      address_->setText(QString::fromStdString(*plan.address));
      address_->setToolTip(plainToolTip(*plan.address));
      address_->setMaximumWidth(address_->fontMetrics().horizontalAdvance(address_->text()) + 4);
    }
    const auto was = plan_.rows();
    const auto now = plan.rows();
    for (std::size_t i = 0; i < now.size() && i < rows_.size(); ++i) {
      const auto& widgets = rows_[i];
      interfacesSetText(*widgets.value, now[i]->value);
      if (widgets.note && now[i]->note) interfacesSetText(*widgets.note, *now[i]->note);
      if (now[i]->help != was[i]->help) {
        widgets.label->setToolTip(plainToolTip(now[i]->help));
        widgets.cell->setToolTip(plainToolTip(now[i]->help));
      }
    }
    plan_ = std::move(plan);
    return true;
  }

 private:
  struct RowWidgets {
    QLabel* label;
    QWidget* cell;
    QLabel* value;
    QLabel* note;
  };

  QWidget* header(std::function<void()> toggle) {
    auto* header = new InterfacesDisclosure(plan_.open, std::move(toggle));
    auto& row = header->row();
    auto* symbol = NetworkCardParts::symbol(NetworkInterfaceText::symbol(plan_.kind),
                                            NetworkCardParts::inkColor(Ink::secondary), 16);
    auto* symbolBox = new QWidget;
    auto* symbolRow = new QHBoxLayout(symbolBox);
    symbolRow->setContentsMargins(2, 0, 2, 0);
    symbolRow->addWidget(symbol);
    symbolBox->setFixedWidth(20);
    row.addWidget(symbolBox);
    row.addWidget(NetworkCardParts::label(plan_.title, Tokens::Typography::body()));
    row.addWidget(NetworkCardParts::label(plan_.name, Tokens::Typography::subheadlineMonospaced(), Ink::secondary));
    row.addSpacing(12);
    row.addStretch();
    if (plan_.address) {
      address_ =
          new CardElidedLabel(*plan_.address, Tokens::Typography::subheadlineMonospaced(), true, Qt::ElideMiddle);
      address_->setAlignment(Qt::AlignRight);
      address_->setMaximumWidth(address_->fontMetrics().horizontalAdvance(address_->text()) + 4);
      row.addWidget(address_, 1);
    }
    row.addWidget(
        NetworkCardParts::label(NetworkInterfaceText::statusWord(plan_.status), Tokens::Typography::subheadline(),
                                plan_.status == NetInterface::Status::connected ? Ink::primary : Ink::secondary));
    header->setToolTip(plainToolTip(NetworkInterfaceText::explanation(plan_.kind)));
    header->setAccessibleName(QString::fromStdString(plan_.title + " " + plan_.name));
    return header;
  }

  QLayout* content() {
    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 8, 0, 8);
    content->setSpacing(12);
    content->addWidget(NetworkCardParts::label(NetworkInterfaceText::explanation(plan_.kind),
                                               Tokens::Typography::subheadline(), Ink::secondary, true));
    auto* columns = NetworkCardParts::row(NetworkInterfaceGroups::columnGap);
    for (const auto& grid : plan_.columns) {
      auto* holder = gridHolder(grid, true);
      holder->setMinimumWidth(static_cast<int>(NetworkInterfaceGroups::columnWidth));
      columns->addWidget(holder, 1, Qt::AlignTop);
    }
    content->addLayout(columns);
    for (const auto& grid : plan_.flags) content->addWidget(gridHolder(grid, false));
    return content;
  }

  // The grid's rows under their section titles (when `titled`). The rows
  // were fitted to the width of the last layout: they set no minimum of
  // their own, so the card can narrow and fit them again.
  QWidget* gridHolder(const InterfaceGroupPlan::Grid& plan, bool titled) {
    auto* grid = new QGridLayout;
    if (titled) {
      grid->setContentsMargins(0, 0, 0, 0);
      grid->setVerticalSpacing(4);
    }
    grid->setHorizontalSpacing(12);
    int line = 0;
    std::size_t ordinal = 0;
    for (const auto& section : plan.sections) {
      if (titled) {
        if (line > 0) grid->addItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Fixed), line++, 0);
        grid->addWidget(NetworkCardParts::label(section.title, Tokens::Typography::subheadlineSemibold()), line++, 0, 1,
                        2);
      }
      for (const auto& entry : section.rows) addRow(*grid, line++, entry, plan.labelWidth, plan.beside[ordinal++]);
    }
    grid->setColumnStretch(1, 1);
    grid->setSizeConstraint(QLayout::SetNoConstraint);
    auto* holder = new QWidget;
    holder->setLayout(grid);
    return holder;
  }

  // The label, and the value with its note beside it or beneath.
  void addRow(QGridLayout& grid, int line, const NetworkInterfaceText::Row& row, double labelWidth, bool beside) {
    RowWidgets widgets{};
    widgets.label = NetworkCardParts::label(row.label, Tokens::Typography::subheadline(), Ink::secondary);
    widgets.label->setToolTip(plainToolTip(row.help));
    widgets.label->setMinimumWidth(static_cast<int>(std::ceil(labelWidth)));
    grid.addWidget(widgets.label, line, 0, Qt::AlignLeft | Qt::AlignTop);
    const auto font = row.isCode ? Tokens::Typography::subheadlineMonospaced() : Tokens::Typography::subheadline();
    widgets.cell = new QWidget;
    QBoxLayout* box = beside ? static_cast<QBoxLayout*>(new QHBoxLayout(widgets.cell)) : new QVBoxLayout(widgets.cell);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(beside ? 8 : 0);
    widgets.value = NetworkCardParts::label(row.value, font, Ink::primary, !beside);
    widgets.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(widgets.value);
    if (row.note) {
      widgets.note = NetworkCardParts::label(*row.note, Tokens::Typography::subheadline(), Ink::secondary, !beside);
      box->addWidget(widgets.note);
    }
    if (beside) box->addStretch();
    widgets.cell->setToolTip(plainToolTip(row.help));
    grid.addWidget(widgets.cell, line, 1, Qt::AlignTop);
    rows_.push_back(widgets);
  }

  InterfaceGroupPlan plan_;
  CardElidedLabel* address_ = nullptr;
  std::vector<RowWidgets> rows_;
};

// The folded group of the interfaces the system runs or that are not
// connected: its label row with their count, and when open the interfaces.
class NetworkInterfaceSummaryView : public QWidget {
 public:
  NetworkInterfaceSummaryView(bool open, std::function<void()> toggle) : open_(open) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new InterfacesDisclosure(open, std::move(toggle));
    title_ = NetworkCardParts::label({}, Tokens::Typography::subheadlineSemibold(), Ink::secondary);
    header->row().addWidget(title_);
    header->row().addStretch();
    column->addWidget(header);
    if (open) {
      content_ = new QVBoxLayout;
      content_->setContentsMargins(8, 0, 0, 0);
      content_->setSpacing(12);
      column->addLayout(content_);
    }
  }

  bool isOpen() const { return open_; }
  QLabel& title() const { return *title_; }
  // The interfaces' list; none while folded.
  QVBoxLayout* content() const { return content_; }
  std::vector<NetworkInterfaceGroupView*>& members() { return members_; }

 private:
  bool open_;
  QLabel* title_;
  QVBoxLayout* content_ = nullptr;
  std::vector<NetworkInterfaceGroupView*> members_;
};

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
  mainList_ = new QVBoxLayout;
  mainList_->setContentsMargins(0, 0, 0, 0);
  mainList_->setSpacing(12);
  groups_->addLayout(mainList_);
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
  // A refresh every 5 seconds mostly brings new counters: the groups keep
  // their widgets, the costly part, and only what changed is made again.
  const auto groups = NetworkInterfaceGroups::group(interfaces);
  placeGroups(*mainList_, main_, groups.main);
  placeSummary(system_, 1, "system", uiText("Used by %@", core::systemName()), groups.system);
  placeSummary(idle_, system_ ? 2 : 1, "idle", uiText("Not connected"), groups.idle);
  setUpdatesEnabled(true);
  updateGeometry();
}

void NetworkInterfacesCard::placeGroups(QVBoxLayout& list, std::vector<NetworkInterfaceGroupView*>& views,
                                        const std::vector<NetInterface>& infos) {
  const double available = std::max(0.0, static_cast<double>(width()) - 2 * Tokens::Spacing::cardPadding());
  const auto discard = [&list](NetworkInterfaceGroupView* view) {
    list.removeWidget(view);
    discardWidget(view);
  };
  std::vector<NetworkInterfaceGroupView*> left = views;
  std::vector<NetworkInterfaceGroupView*> next;
  next.reserve(infos.size());
  for (const auto& info : infos) {
    const bool open = opening_.open.contains(info.name);
    auto plan = interfacesPlan(info, open, available);
    NetworkInterfaceGroupView* view = nullptr;
    const auto found =
        std::find_if(left.begin(), left.end(), [&](auto* kept) { return kept && kept->name() == info.name; });
    if (found != left.end()) {
      if ((*found)->take(plan))
        view = *found;
      else
        discard(*found);
      *found = nullptr;
    }
    if (!view)
      view = new NetworkInterfaceGroupView(std::move(plan), [this, name = info.name, open] { setOpen(name, !open); });
    next.push_back(view);
  }
  for (auto* gone : left)
    if (gone) discard(gone);
  for (int index = 0; index < static_cast<int>(next.size()); ++index) {
    auto* view = next[static_cast<std::size_t>(index)];
    if (list.indexOf(view) == index) continue;
    list.removeWidget(view);
    list.insertWidget(index, view);
  }
  views = std::move(next);
}

void NetworkInterfacesCard::placeSummary(NetworkInterfaceSummaryView*& view, int index, const std::string& id,
                                         const std::string& label, const std::vector<NetInterface>& members) {
  const bool open = opening_.open.contains(id);
  if (view && (members.empty() || view->isOpen() != open)) {
    groups_->removeWidget(view);
    discardWidget(view);
    view = nullptr;
  }
  if (members.empty()) return;
  if (!view) {
    view = new NetworkInterfaceSummaryView(open, [this, id, open] { setOpen(id, !open); });
    groups_->insertWidget(index, view);
  }
  interfacesSetText(view->title(), label + " (" + std::to_string(members.size()) + ")");
  if (view->content()) placeGroups(*view->content(), view->members(), members);
}

}  // namespace ombrelith::ui
