#include "UI/Pages/Network/NetworkInterfacesCard.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Network/NetworkCardParts.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Pages/Network/NetworkInterfaceText.h"
#include "UI/Shared/Network/NetworkInterfacesModel.h"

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
  return columnCount(NetworkInterfaceText::sections(info), width, measure);
}

int columnCount(const std::vector<NetworkInterfaceText::Section>& sections, double width,
                const ColumnMeasure& measure) {
  for (const int count : {3, 2}) {
    const auto columns = NetworkInterfaceText::spread(sections, count);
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
    FocusRing::attach(this, Tokens::Radius::row);
    row_ = NetworkCardParts::row(8);
    setLayout(row_);
    auto* chevron =
        NetworkCardParts::label(open ? "\u25BE" : "\u25B8", Tokens::Typography::subheadline(), Ink::secondary);
    chevron->setFixedWidth(10);
    row_->addWidget(chevron);
    // A screen reader hears a button that opens or closes its group, not a
    // filler and an arrow.
    markDecorative(chevron);
    markPressable(this);
    setAccessibleExpanded(this, open);
  }
  QHBoxLayout& row() const { return *row_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) toggle_();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
      toggle_();
    else
      QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> toggle_;
  QHBoxLayout* row_;
};

// Text widths in the card's three fonts. Every 5 seconds a refresh
// measures the texts of the last one again, counters aside, so widths are
// kept: emptied when the fonts change, or once they pass a few thousand.
class InterfaceMeasures {
 public:
  enum Face { plain, code, title };

  static InterfaceMeasures& shared() {
    static InterfaceMeasures measures;
    return measures;
  }

  // Takes the fonts as the tokens give them now.
  void followFonts() {
    const std::array<QFont, 3> now{Tokens::Typography::subheadline(), Tokens::Typography::subheadlineMonospaced(),
                                   Tokens::Typography::subheadlineSemibold()};
    if (metrics_.size() == now.size() && now == fonts_) return;
    fonts_ = now;
    metrics_.clear();
    for (const auto& font : fonts_) metrics_.emplace_back(font);
    for (auto& widths : widths_) widths.clear();
  }

  double width(Face face, const std::string& text) {
    if (metrics_.empty()) followFonts();
    auto& widths = widths_[face];
    if (const auto found = widths.find(text); found != widths.end()) return found->second;
    if (widths.size() > 4096) widths.clear();
    const double width = metrics_[face].horizontalAdvance(QString::fromStdString(text));
    widths.emplace(text, width);
    return width;
  }

  // The value, and the note beside it.
  double besideWidth(const NetworkInterfaceText::Row& row) {
    double wanted = width(row.isCode ? code : plain, row.value);
    if (row.note) wanted += 8 + width(plain, *row.note);
    return wanted;
  }

 private:
  std::array<QFont, 3> fonts_;
  std::vector<QFontMetricsF> metrics_;
  std::array<std::unordered_map<std::string, double>, 3> widths_;
};

// How wide a column of sections would like to be: its widest label, the
// gap, and its widest value with its note beside it.
double interfacesIdealWidth(const std::vector<NetworkInterfaceText::Section>& sections) {
  auto& measures = InterfaceMeasures::shared();
  double labels = 0;
  double values = 0;
  double titles = 0;
  for (const auto& section : sections) {
    titles = std::max(titles, measures.width(InterfaceMeasures::title, section.title));
    for (const auto& row : section.rows) {
      labels = std::max(labels, measures.width(InterfaceMeasures::plain, row.label));
      values = std::max(values, measures.besideWidth(row));
    }
  }
  return std::max(titles, labels + 12 + values + 2);
}

double interfacesLabelWidth(const std::vector<NetworkInterfaceText::Row>& rows) {
  double labels = 0;
  for (const auto& row : rows)
    labels = std::max(labels, InterfaceMeasures::shared().width(InterfaceMeasures::plain, row.label));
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
};

// Whether the value and its note fit side by side in `width`.
bool interfacesFitsBeside(const NetworkInterfaceText::Row& row, double width) {
  return InterfaceMeasures::shared().besideWidth(row) <= width;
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
  auto sections = NetworkInterfaceText::sections(info);
  const int count = NetworkInterfaceGroups::columnCount(sections, inside, interfacesIdealWidth);
  auto spread = NetworkInterfaceText::spread(std::move(sections), count);
  const double share = std::max(NetworkInterfaceGroups::columnWidth,
                                (inside - NetworkInterfaceGroups::columnGap * static_cast<double>(spread.size() - 1)) /
                                    static_cast<double>(spread.size()));
  for (auto& column : spread) plan.columns.push_back(interfacesGrid(std::move(column), share));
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

// A label of plain text drawn from text laid out once. The card shows some
// hundred texts and a refresh draws them all again; a plain label lays its
// text out at every paint, and a selectable one also has a text document of
// its own, the costliest part of a label to make, lay out and draw. So a
// selectable value becomes a selectable label only when the pointer first
// comes over it: only the values a person points at get a document.
class InterfaceTextLabel : public QLabel {
 public:
  InterfaceTextLabel(const std::string& text, const QFont& font, Ink ink, bool wraps, bool selectable)
      : selectable_(selectable) {
    setTextFormat(Qt::PlainText);
    setText(QString::fromStdString(text));
    setFont(font);
    NetworkCardParts::setInk(*this, ink);
    if (wraps) {
      setWordWrap(true);
      setAlignment(Qt::AlignLeft | Qt::AlignTop);
      QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      policy.setHeightForWidth(true);
      setSizePolicy(policy);
    }
    if (selectable) setCursor(Qt::IBeamCursor);
    laid_.setTextFormat(Qt::PlainText);
  }

 protected:
  void enterEvent(QEnterEvent* event) override {
    if (selectable_ && !selecting()) setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel::enterEvent(event);
  }

  void paintEvent(QPaintEvent* event) override {
    if (selecting()) {
      QLabel::paintEvent(event);
      return;
    }
    if (laid_.text() != text()) laid_.setText(text());
    const double lineWidth = wordWrap() ? width() : -1;
    if (laid_.textWidth() != lineWidth) laid_.setTextWidth(lineWidth);
    const auto size = laid_.size();
    const auto align = alignment();
    double x = 0;
    if (align & Qt::AlignRight)
      x = width() - size.width();
    else if (align & Qt::AlignHCenter)
      x = (width() - size.width()) / 2;
    const double y = align & Qt::AlignTop ? 0 : (height() - size.height()) / 2;
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawStaticText(QPointF(std::max(0.0, x), std::max(0.0, y)), laid_);
  }

 private:
  bool selecting() const { return textInteractionFlags().testFlag(Qt::TextSelectableByMouse); }

  bool selectable_;
  QStaticText laid_;
};

// One grid of an open group: its section titles (when titled), and each
// row's label, value and note. A refresh every 5 seconds changes a few
// values of some hundred rows, so the titles, labels and notes are painted
// here rather than each being a widget of its own, and the rows are placed
// by hand: a changed value moves what it must without the card being laid
// out again. The values stay labels, selectable with the mouse.
class InterfaceRowsView : public QWidget {
 public:
  InterfaceRowsView(InterfaceGroupPlan::Grid plan, bool titled) : plan_(std::move(plan)), titled_(titled) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    std::size_t ordinal = 0;
    for (const auto& section : plan_.sections) {
      lines_.push_back({&section, nullptr, false, nullptr, QStaticText(QString::fromStdString(section.title)), {}});
      for (const auto& row : section.rows) {
        Line line{nullptr, &row, plan_.beside[ordinal++], nullptr, QStaticText(QString::fromStdString(row.label)), {}};
        const auto font = row.isCode ? Tokens::Typography::subheadlineMonospaced() : Tokens::Typography::subheadline();
        line.value = new InterfaceTextLabel(row.value, font, Ink::primary, !line.beside, true);
        line.value->setParent(this);
        line.value->setToolTip(plainToolTip(row.help));
        describe(line);
        lines_.push_back(std::move(line));
      }
    }
    for (auto& line : lines_) line.text.setTextFormat(Qt::PlainText);
  }

  // Takes the texts of `plan`, which has the shape of the plan shown.
  void take(InterfaceGroupPlan::Grid plan) {
    if (plan.sections == plan_.sections) return;
    // The lines point into the plan shown until they are moved to the new one.
    const auto shown = std::exchange(plan_, std::move(plan));
    std::size_t index = 0;
    for (const auto& section : plan_.sections) {
      lines_[index++].section = &section;
      for (const auto& row : section.rows) {
        auto& line = lines_[index++];
        const bool changed = row != *line.row;
        const bool helpChanged = row.help != line.row->help;
        line.row = &row;
        if (!changed) continue;
        const QString value = QString::fromStdString(row.value);
        if (line.value->text() != value) line.value->setText(value);
        if (helpChanged) line.value->setToolTip(plainToolTip(row.help));
        describe(line);
      }
    }
    measuredWidth_ = -1;
    place();
    update();
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // The layouts above ask often, and a wrapped value is laid out anew at each question.
    if (width != measuredWidth_) {
      measuredHeight_ = measure(width, nullptr);
      measuredWidth_ = width;
    }
    return measuredHeight_;
  }
  QSize sizeHint() const override {
    const int width = static_cast<int>(std::ceil(idealWidth()));
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override {
    // A value with its note beside it is never cut; the others wrap.
    double widest = 0;
    for (const auto& line : lines_)
      if (line.row && line.beside) widest = std::max(widest, besideWidth(line));
    const int width = static_cast<int>(std::ceil(valueLeft() + widest));
    // The least height is that of the widest layout, with no value wrapped;
    // the layouts above ask the height for the width they give.
    return {width, sizeHint().height()};
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      const auto* help = static_cast<QHelpEvent*>(event);
      for (const auto& line : lines_)
        if (line.row && line.box.contains(help->pos())) {
          QToolTip::showText(help->globalPos(), plainToolTip(line.row->help), this, line.box);
          return true;
        }
      QToolTip::hideText();
      event->ignore();
      return true;
    }
    // A value that changed its size asks for room: only its own rows move,
    // unless the grid grows or shrinks.
    if (event->type() == QEvent::LayoutRequest) {
      measuredWidth_ = -1;
      place();
      return true;
    }
    return QWidget::event(event);
  }

  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }

  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    const auto secondary = NetworkCardParts::inkColor(Ink::secondary);
    const auto plain = Tokens::Typography::subheadline();
    for (auto& line : lines_) {
      if (!line.box.intersects(event->rect())) continue;
      if (line.section) {
        painter.setFont(Tokens::Typography::subheadlineSemibold());
        painter.setPen(NetworkCardParts::inkColor(Ink::primary));
        painter.drawStaticText(line.box.topLeft(), line.text);
        continue;
      }
      painter.setFont(plain);
      painter.setPen(secondary);
      painter.drawStaticText(line.box.topLeft(), line.text);
      if (line.row->note && !line.noteBox.isEmpty())
        painter.drawText(line.noteBox, static_cast<int>(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                         QString::fromStdString(*line.row->note));
    }
  }

 private:
  struct Line {
    const NetworkInterfaceText::Section* section;  // a title line, or
    const NetworkInterfaceText::Row* row;          // a row's line
    bool beside;
    QLabel* value;
    QStaticText text;  // the title or the row's label
    QRect box;         // where the line is, the whole width
    QRect noteBox = {};
  };

  static constexpr int gap = 12;     // between label and value, and before a section
  static constexpr int noteGap = 8;  // between a value and the note beside it
  static constexpr int lineGap = 4;  // between lines

  void describe(Line& line) const {
    auto name = QString::fromStdString(line.row->label + ": " + line.row->value);
    if (line.value->accessibleName() != name) line.value->setAccessibleName(name);
    const auto note = line.row->note ? QString::fromStdString(*line.row->note) : QString();
    if (line.value->accessibleDescription() != note) line.value->setAccessibleDescription(note);
  }

  // The flags' row stands alone, inside the margins a grid of its own had.
  QMargins margins() const {
    if (titled_) return {};
    const auto* style = this->style();
    return {style->pixelMetric(QStyle::PM_LayoutLeftMargin), style->pixelMetric(QStyle::PM_LayoutTopMargin),
            style->pixelMetric(QStyle::PM_LayoutRightMargin), style->pixelMetric(QStyle::PM_LayoutBottomMargin)};
  }
  double valueLeft() const { return margins().left() + std::ceil(plan_.labelWidth) + gap; }
  // A value beside its label on one line, with its note.
  static double besideWidth(const Line& line) {
    auto& measures = InterfaceMeasures::shared();
    if (!line.beside) return measures.besideWidth(*line.row);
    double width = line.value->sizeHint().width();
    if (line.row->note) width += noteGap + measures.width(InterfaceMeasures::plain, *line.row->note);
    return width;
  }
  double idealWidth() const {
    double widest = 0;
    for (const auto& line : lines_)
      if (line.row) widest = std::max(widest, besideWidth(line));
    return valueLeft() + widest + margins().right();
  }

  // Lays the lines out for `width`, placing them when `lines` is given; the
  // height they take.
  int measure(int width, std::vector<Line>* lines) const {
    const auto pad = margins();
    const QFontMetrics plain(Tokens::Typography::subheadline());
    const QFontMetrics title(Tokens::Typography::subheadlineSemibold());
    const int left = static_cast<int>(valueLeft());
    const int cell = std::max(1, width - pad.right() - left);
    int y = pad.top();
    bool first = true;
    for (std::size_t index = 0; index < lines_.size(); ++index) {
      const auto& line = lines_[index];
      if (line.section && !titled_) continue;
      if (!first) y += lineGap;
      if (line.section && !first) y += gap + lineGap;
      first = false;
      if (line.section) {
        if (lines) (*lines)[index].box = QRect(pad.left(), y, width - pad.left() - pad.right(), title.height());
        y += title.height();
        continue;
      }
      int valueHeight = 0;
      QRect valueBox;
      QRect noteBox;
      if (line.beside) {
        const auto hint = line.value->sizeHint();
        valueBox = QRect(left, y, std::min(hint.width(), cell), hint.height());
        valueHeight = hint.height();
        if (line.row->note)
          noteBox = QRect(valueBox.right() + 1 + noteGap, y, width - pad.right() - valueBox.right() - 1 - noteGap,
                          plain.height());
        valueHeight = std::max(valueHeight, noteBox.height());
      } else {
        valueBox = QRect(left, y, cell, line.value->heightForWidth(cell));
        valueHeight = valueBox.height();
        if (line.row->note) {
          const auto needed = plain.boundingRect(QRect(0, 0, cell, 100000), static_cast<int>(Qt::TextWordWrap),
                                                 QString::fromStdString(*line.row->note));
          noteBox = QRect(left, valueBox.bottom() + 1, cell, needed.height());
          valueHeight += needed.height();
        }
      }
      const int height = std::max(plain.height(), valueHeight);
      if (lines) {
        auto& placed = (*lines)[index];
        placed.box = QRect(pad.left(), y, width - pad.left() - pad.right(), height);
        placed.noteBox = noteBox;
        if (placed.value->geometry() != valueBox) placed.value->setGeometry(valueBox);
      }
      y += height;
    }
    return y + pad.bottom();
  }

  void place() {
    const int height = measure(width(), &lines_);
    measuredWidth_ = width();
    measuredHeight_ = height;
    // Taller or shorter than the room the card gave: it is laid out again.
    if (height != this->height()) updateGeometry();
  }

  InterfaceGroupPlan::Grid plan_;
  bool titled_;
  std::vector<Line> lines_;
  mutable int measuredWidth_ = -1;
  mutable int measuredHeight_ = 0;
};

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
    for (std::size_t i = 0; i < plan.columns.size(); ++i) grids_[i]->take(plan.columns[i]);
    for (std::size_t i = 0; i < plan.flags.size(); ++i) grids_[plan.columns.size() + i]->take(plan.flags[i]);
    plan_ = std::move(plan);
    return true;
  }

 private:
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
    row.addWidget(new InterfaceTextLabel(plan_.title, Tokens::Typography::body(), Ink::primary, false, false));
    row.addWidget(
        new InterfaceTextLabel(plan_.name, Tokens::Typography::subheadlineMonospaced(), Ink::secondary, false, false));
    row.addSpacing(12);
    row.addStretch();
    if (plan_.address) {
      address_ =
          new CardElidedLabel(*plan_.address, Tokens::Typography::subheadlineMonospaced(), true, Qt::ElideMiddle);
      address_->setAlignment(Qt::AlignRight);
      address_->setMaximumWidth(address_->fontMetrics().horizontalAdvance(address_->text()) + 4);
      row.addWidget(address_, 1);
    }
    row.addWidget(new InterfaceTextLabel(
        NetworkInterfaceText::statusWord(plan_.status), Tokens::Typography::subheadline(),
        plan_.status == NetInterface::Status::connected ? Ink::primary : Ink::secondary, false, false));
    header->setToolTip(plainToolTip(NetworkInterfaceText::explanation(plan_.kind)));
    header->setAccessibleName(QString::fromStdString(plan_.title + " " + plan_.name));
    return header;
  }

  QLayout* content() {
    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 8, 0, 8);
    content->setSpacing(12);
    content->addWidget(new InterfaceTextLabel(NetworkInterfaceText::explanation(plan_.kind),
                                              Tokens::Typography::subheadline(), Ink::secondary, true, false));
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
  // their own beyond a value with its note beside it, so the card can
  // narrow and fit them again.
  QWidget* gridHolder(const InterfaceGroupPlan::Grid& plan, bool titled) {
    grids_.push_back(new InterfaceRowsView(plan, titled));
    return grids_.back();
  }

  InterfaceGroupPlan plan_;
  CardElidedLabel* address_ = nullptr;
  std::vector<InterfaceRowsView*> grids_;  // the columns', then the flags'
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

namespace {

// A tall plate drawn whole rasterizes its whole outline, the costliest part
// of drawing an open card. Between its rounded ends every row of a plate is
// alike: the plate is drawn as the two ends of a short plate of its width,
// with that plate's middle row repeated between them.
class InterfacesShortPlate : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

void paintInterfacesPlate(QWidget& card, ColorScheme scheme) {
  const double ratio = card.devicePixelRatioF();
  const int end = static_cast<int>(std::ceil(Tokens::Radius::card)) + 2;
  if (card.height() < 4 * end || ratio != std::floor(ratio)) {
    paintCardPlate(card, scheme);
    return;
  }
  struct Short {
    int width = -1;
    double ratio = 0;
    QRgb separator = 0;
    QRgb background = 0;
    QImage image;
  };
  static Short drawn;
  const auto separator = Tokens::Colors::separator(scheme).rgba();
  const auto background = Tokens::Colors::cardBackground(scheme).rgba();
  if (drawn.width != card.width() || drawn.ratio != ratio || drawn.separator != separator ||
      drawn.background != background) {
    const int device = static_cast<int>(ratio);
    drawn = {card.width(), ratio, separator, background,
             QImage(card.width() * device, (2 * end + 1) * device, QImage::Format_ARGB32_Premultiplied)};
    drawn.image.setDevicePixelRatio(ratio);
    drawn.image.fill(Qt::transparent);
    InterfacesShortPlate plate;
    plate.resize(card.width(), 2 * end + 1);
    plate.render(&drawn.image, QPoint(), QRegion(), QWidget::DrawChildren);
  }
  const int device = static_cast<int>(ratio);
  const int width = card.width();
  const int height = card.height();
  QPainter painter(&card);
  painter.drawImage(QRect(0, 0, width, end), drawn.image, QRect(0, 0, width * device, end * device));
  painter.drawImage(QRect(0, end, width, height - 2 * end), drawn.image,
                    QRect(0, end * device, width * device, device));
  painter.drawImage(QRect(0, height - end, width, end), drawn.image,
                    QRect(0, (end + 1) * device, width * device, end * device));
}

}  // namespace

void NetworkInterfacesCard::paintEvent(QPaintEvent* event) {
  // A refresh repaints a few values: well inside the plate's rounded
  // outline that is the card colour alone.
  const int inset = static_cast<int>(std::ceil(Tokens::Radius::card)) + 2;
  if (rect().adjusted(inset, inset, -inset, -inset).contains(event->region().boundingRect())) {
    QPainter painter(this);
    painter.fillRect(event->region().boundingRect(), Tokens::Colors::cardBackground(desktopColorScheme()));
    return;
  }
  paintInterfacesPlate(*this, desktopColorScheme());
}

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
  InterfaceMeasures::shared().followFonts();
  const auto& interfaces = model_.interfaces();
  std::optional<std::string> primary;
  for (const auto& info : interfaces)
    if (info.isPrimary) {
      primary = info.name;
      break;
    }
  opening_.primaryIs(primary);
  // A refresh every 5 seconds mostly brings new counters: the groups keep
  // their widgets, the costly part, and only what changed is made again and
  // drawn again. The layouts that take in or let go of a group are laid out
  // anew by themselves; the card as a whole is neither redrawn nor laid out.
  const auto groups = NetworkInterfaceGroups::group(interfaces);
  placeGroups(*mainList_, main_, groups.main);
  placeSummary(system_, 1, "system", uiText("Used by %@", core::systemName()), groups.system);
  placeSummary(idle_, system_ ? 2 : 1, "idle", uiText("Not connected"), groups.idle);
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
  // The disclosure a reader presses is named by the title it opens.
  view->title().parentWidget()->setAccessibleName(view->title().text());
  if (view->content()) placeGroups(*view->content(), view->members(), members);
}

}  // namespace ombrelith::ui
