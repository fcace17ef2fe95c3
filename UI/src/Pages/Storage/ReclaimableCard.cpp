/*
 * Shows how much space can be won back, as a collapsible card with a summary in its header and,
 * when open, rows with a button that leads to the matching cleanup. The figures come from the
 * cleanups object and its cloud model; a change signal from either runs rebuild, which lays out
 * the rows from scratch. The functions taking the figures as arguments decide on text, order, row
 * count and visibility, so that header, rows and painted plate follow the same tests. Whether the
 * card is open is kept in the preferences.
 */
#include "UI/Pages/Storage/ReclaimableCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Preferences.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Storage/FolderFinders.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

namespace {

// Cloud downloads below the threshold count as 0, and exactly the threshold counts in full. Sum,
// visibility, row count and row all go through here, so the header cannot include a cloud amount
// that has no row.
std::uint64_t reclaimableCounted(std::uint64_t cloudBytes) {
  return cloudBytes >= ReclaimableCard::threshold ? cloudBytes : 0;
}

// A Trash that was not measured and an empty one are treated alike: neither gets a row or a header
// part.
bool reclaimableHasTrash(const Reclaimable& figures) { return figures.trash && *figures.trash > 0; }

QPushButton* reclaimableButton(const std::string& title, QWidget* parent) {
  auto* button = new QPushButton(QString::fromStdString(title), parent);
  button->setFont(Tokens::Typography::subheadline());
  return button;
}

}  // namespace

std::string ReclaimableCard::title(Kind kind) {
  // There is no default case, so compilers can warn when a new kind has no title. The empty return
  // below is reached only by a value outside the enumeration.
  switch (kind) {
    case Kind::messages:
      return uiText("Messages attachments older than a year");
    case Kind::backups:
      return uiText("iPhone and iPad backups older than six months");
    case Kind::downloads:
      return uiText("Installers and archives in Downloads");
    case Kind::mail:
      return uiText("Mail downloads older than 30 days");
    case Kind::developer:
      return uiText("Developer caches that rebuild themselves");
    case Kind::screenshots:
      return uiText("Screenshots and recordings over 30 days old");
  }
  return {};
}

// A missing figure enters as 0 and meets the same threshold as the others, so callers need not
// tell unmeasured from small.
std::vector<ReclaimableCard::Line> ReclaimableCard::lines(const Reclaimable& figures) {
  std::vector<Line> all{
      {Kind::messages, figures.messages.value_or(0), "message"},
      {Kind::backups, figures.backups ? figures.backups->bytes : 0, "iphone.gen3"},
      {Kind::downloads, figures.downloads.value_or(0), "arrow.down.circle"},
      {Kind::mail, figures.mail.value_or(0), "envelope"},
      {Kind::developer, figures.developer.value_or(0), "hammer"},
      {Kind::screenshots, figures.screenshots.value_or(0), "camera.viewfinder"},
  };
  std::erase_if(all, [](const Line& line) { return line.bytes < threshold; });
  // Largest first. The sort is stable, so kinds of equal size keep the order above: mail stays
  // before developer.
  std::ranges::stable_sort(all, [](const Line& a, const Line& b) { return a.bytes > b.bytes; });
  return all;
}

std::string ReclaimableCard::headerText(const Reclaimable& figures, std::uint64_t cloudBytes) {
  std::vector<std::string> parts;
  const auto sum = figures.total() + reclaimableCounted(cloudBytes);
  if (sum != 0) parts.push_back(uiText("Space you can get back: %@", core::Formatters::bytes(sum)));
  // The Trash gets a part of its own. With a sum of 0 and something in the Trash, the header holds
  // that part alone; with both, they are joined by a dot.
  if (reclaimableHasTrash(figures))
    parts.push_back(uiText("In the Trash: %@", core::Formatters::bytes(*figures.trash)));
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : " · ") + part;
  return text;
}

bool ReclaimableCard::isShown(const std::optional<Reclaimable>& figures, std::uint64_t cloudBytes) {
  // True only if the figures are present. rebuild relies on this when it dereferences them after
  // its early return.
  return figures && (figures->total() != 0 || reclaimableHasTrash(*figures) || reclaimableCounted(cloudBytes) != 0);
}

int ReclaimableCard::rowCount(const Reclaimable& figures, std::uint64_t cloudBytes) {
  // Has to follow the same three conditions as the rows added in rebuild, which uses this count to
  // choose between a plain and a scrolling list.
  return static_cast<int>(lines(figures).size()) + (reclaimableHasTrash(figures) ? 1 : 0) +
         (reclaimableCounted(cloudBytes) ? 1 : 0);
}

bool ReclaimableCard::showsDivider(const Reclaimable& figures, std::uint64_t cloudBytes) {
  // The line separates the Trash from what stands above it, so a Trash row on its own gets none.
  return reclaimableHasTrash(figures) && (figures.total() != 0 || reclaimableCounted(cloudBytes) != 0);
}

ReclaimableCard::ReclaimableCard(StorageCleanups& cleanups, core::Preferences& preferences, FilesNotice tell,
                                 QWidget* parent)
    : QWidget(parent), cleanups_(cleanups), tell_(std::move(tell)), preferences_(preferences) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(0);
  header_ = new QToolButton(this);
  header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  header_->setAutoRaise(true);
  header_->setFont(cardDigitsFont(Tokens::Typography::headline()));
  header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded()); });
  column->addWidget(header_, 0, Qt::AlignLeft);
  details_ = new QWidget(this);
  body_ = new QVBoxLayout(details_);
  body_->setContentsMargins(0, 8, 0, 0);
  body_->setSpacing(0);
  column->addWidget(details_);
  // Listed figures and cloud figures change independently, so the card listens to both. The direct
  // call after this draws what is already known.
  connect(&cleanups_, &StorageCleanups::reclaimableChanged, this, &ReclaimableCard::rebuild);
  connect(&cleanups_.cloud(), &CloudFoldersModel::changed, this, &ReclaimableCard::rebuild);
  rebuild();
}

bool ReclaimableCard::expanded() const {
  return preferences_.boolean(PreferenceKey::reclaimableExpanded).value_or(false);
}

void ReclaimableCard::setExpanded(bool expanded) {
  if (expanded == this->expanded()) return;
  // Has to come before rebuild, which reads the state back from the preferences.
  preferences_.setBool(PreferenceKey::reclaimableExpanded, expanded);
  rebuild();
}

void ReclaimableCard::open(Kind kind) {
  switch (kind) {
    case Kind::messages:
      return cleanups_.messages().open();
    case Kind::backups:
      return cleanups_.backups().open();
    case Kind::downloads:
      return cleanups_.downloads().open();
    case Kind::mail:
      return cleanups_.mail().open();
    case Kind::developer:
      return cleanups_.developer().open();
    case Kind::screenshots:
      return cleanups_.screenshots().open();
  }
}

void ReclaimableCard::openTrash(const std::string& home, FilesNotice tell) {
  // The desktop's Trash view where the file manager offers one, else the
  // folder holding the trashed files.
  const QUrl folder =
      QUrl::fromLocalFile(QString::fromStdString((storage::TrashFolder::folder(home) / "files").string()));
  showFolderInFiles(QStringLiteral("trash:///"), folder, std::move(tell));
}

// The header keeps its last text while hidden, because rebuild returns before setting a new one.
// The test keeps that old text from being reported.
QString ReclaimableCard::summaryText() const { return header_->isHidden() ? QString() : header_->text(); }

QStringList ReclaimableCard::rowTitles() const {
  QStringList out;
  if (details_->isHidden()) return out;
  for (auto* label : details_->findChildren<QLabel*>())
    if (label->property("rowTitle").toBool()) out << label->text();
  return out;
}

bool ReclaimableCard::isScrolling() const { return scrolling_; }

void ReclaimableCard::rebuild() {
  // Comes before both early returns, so a hidden or closed card holds no old rows.
  discardLayoutItems(*body_);
  const auto& figures = cleanups_.reclaimable();
  const auto cloud = cleanups_.cloud().downloadedBytes();
  const bool shown = isShown(figures, cloud);
  header_->setVisible(shown);
  // The card stays in place with no height until there is something to say.
  setMaximumHeight(shown ? QWIDGETSIZE_MAX : 0);
  // Nothing below may run without figures, as they are dereferenced from here on.
  if (!shown) {
    details_->hide();
    return;
  }
  const bool isOpen = expanded();
  header_->setText(QString::fromStdString(headerText(*figures, cloud)));
  header_->setArrowType(isOpen ? Qt::DownArrow : Qt::RightArrow);
  details_->setVisible(isOpen);
  // Reset ahead of the return for a closed card, so closing a scrolling list also ends its
  // scrolling state.
  scrolling_ = false;
  if (!isOpen) return;

  const auto scheme = desktopColorScheme();
  // Created without a parent. It gets its owner at the end, either the scroll area or the body
  // layout's widget.
  auto* stack = new QWidget;
  auto* rows = new QVBoxLayout(stack);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(8);
  // Captures by reference, which holds because it is called only within this function. What has to
  // last until a click is in the action, which is moved into the connection.
  const auto addRow = [&](std::string_view symbol, const std::string& title, bool secondaryTitle,
                          std::optional<std::uint64_t> bytes, const std::string& button, std::function<void()> action) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* mark = new QLabel;
    mark->setFixedWidth(20);
    mark->setAlignment(Qt::AlignCenter);
    mark->setPixmap(StorageStyle::symbolPixmap(symbol, Tokens::Colors::secondaryLabel(scheme), 16));
    row->addWidget(mark);
    // A secondary title takes the free width and is cut with an ellipsis when too long. Other
    // titles keep their own width, and a stretch pushes size and button to the right.
    QLabel* label = secondaryTitle ? new CardElidedLabel(title, Tokens::Typography::body(), true, Qt::ElideRight)
                                   : cardLabel(title, Tokens::Typography::body(), false);
    label->setProperty("rowTitle", true);
    row->addWidget(label, secondaryTitle ? 1 : 0);
    if (!secondaryTitle) row->addStretch(1);
    // The Trash row passes no size, since the header already names it.
    if (bytes)
      row->addWidget(cardLabel(core::Formatters::bytes(*bytes), cardDigitsFont(Tokens::Typography::body()), true));
    auto* press = reclaimableButton(button, stack);
    connect(press, &QPushButton::clicked, this, std::move(action));
    row->addWidget(press);
    rows->addLayout(row);
  };
  // The lines live only as long as this loop, so the handler copies the kind instead of referring
  // to the line.
  for (const auto& line : lines(*figures))
    addRow(line.symbol, title(line.kind), false, line.bytes, uiText("Review…"),
           [this, kind = line.kind] { open(kind); });
  if (reclaimableCounted(cloud))
    addRow("icloud", uiText("Downloads in cloud folders, kept in the cloud"), false, cloud, uiText("Review…"),
           [this] { cleanups_.cloud().open(); });
  if (reclaimableHasTrash(*figures)) {
    if (showsDivider(*figures, cloud)) rows->addWidget(cardDivider(Qt::Horizontal, scheme));
    addRow("trash", uiText("Still using the space until the Trash is emptied."), true, std::nullopt,
           uiText("Open Trash"), [this] { openTrash(cleanups_.home(), tell_); });
  }
  // Four kinds, the cloud row and the Trash row count as 6; the divider is not counted. Reaching
  // scrollingRows exactly already makes the list scroll.
  if (rowCount(*figures, cloud) >= scrollingRows) {
    scrolling_ = true;
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Kept in view so that it is plain there are more rows than fit the fixed height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(scrollHeight);
    scroll->viewport()->setAutoFillBackground(false);
    stack->setAutoFillBackground(false);
    scroll->setWidget(stack);
    body_->addWidget(scroll);
  } else {
    body_->addWidget(stack);
  }
}

void ReclaimableCard::paintEvent(QPaintEvent*) {
  // Uses the test that sets the height in rebuild, so the plate appears only together with
  // content.
  if (isShown(cleanups_.reclaimable(), cleanups_.cloud().downloadedBytes()))
    paintCardPlate(*this, desktopColorScheme());
}

}  // namespace ombrelith::ui
