/*
 * Draws a single row telling which folders grew since the last scan. With no folders it shows one
 * muted sentence and stops there; otherwise a lead text is followed by links, each calling back
 * with its own folder. When space runs short the lead keeps its width and the links shrink,
 * cutting their text in the middle as they paint.
 */
#include "UI/Pages/Storage/FolderGrowthLine.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <filesystem>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

namespace {

// A link-coloured button without a frame whose text loses characters from
// its middle when the row is too narrow, so the name's start and the
// figure's end stay in sight.
class FolderGrowthLink final : public QAbstractButton {
 public:
  FolderGrowthLink(const std::string& text, QWidget* parent) : QAbstractButton(parent) {
    setText(QString::fromStdString(text));
    setFont(cardDigitsFont(Tokens::Typography::subheadline()));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Focus comes by the Tab key and not by a click, so the underline drawn for focus doesn't
    // appear after a mouse click.
    setFocusPolicy(Qt::TabFocus);
  }
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(text()) + 2, fontMetrics().height() + 2};
  }
  // Much narrower than the size hint, which lets the layout squeeze a link until only a letter or
  // so shows on each side of the ellipsis.
  QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("W…W")), sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Tokens::Colors::accent(desktopColorScheme()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
    // Keyboard focus underlines the link.
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
      // For centred text the baseline lies at (height + ascent − descent) / 2, and the line goes 2
      // pixels below it. With height 20, ascent 12 and descent 4 that is 14 + 2 = 16.
      const int base = (height() + fontMetrics().ascent() - fontMetrics().descent()) / 2 + 2;
      // Ends at the text's end, or at the widget's edge when the text is cut.
      painter.drawLine(0, base, std::min(width(), fontMetrics().horizontalAdvance(text())), base);
    }
  }
};

}  // namespace

std::string FolderGrowthLine::dateText(core::Date date) {
  return HistoryDates::abbreviatedDate(date, core::LocalCalendar::current());
}

// The half gigabyte is fixed wording, not a value computed here, so it has to be kept in step with
// how the folders are chosen.
std::string FolderGrowthLine::text(core::Date since, bool grew) {
  if (grew) return uiText("Grew since %@:", dateText(since));
  return uiText("Nothing grew by more than half a gigabyte since the last scan, on %@.", dateText(since));
}

std::string FolderGrowthLine::label(const storage::FolderGrowth& folder) {
  std::filesystem::path path(folder.path);
  // A trailing slash leaves no file name, so the parent is taken first: "/data/Videos/" is
  // labelled "Videos".
  if (!path.has_filename()) path = path.parent_path();
  return path.filename().string() + " +" + core::Formatters::bytes(static_cast<double>(folder.grew));
}

FolderGrowthLine::FolderGrowthLine(core::Date since, std::vector<storage::FolderGrowth> folders,
                                   std::function<void(const storage::FolderGrowth&)> show, QWidget* parent)
    : QWidget(parent) {
  const auto scheme = desktopColorScheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* symbol = new QLabel;
  // The warning colour is used only when there is growth to report.
  symbol->setPixmap(StorageStyle::symbolPixmap(
      "chart.line.uptrend.xyaxis",
      folders.empty() ? Tokens::Colors::secondaryLabel(scheme) : Tokens::Colors::warning(scheme), 14));
  symbol->setAccessibleName(QString());
  row->addWidget(symbol);
  if (folders.empty()) {
    // One line, cut at its end when the row is narrow.
    row->addWidget(new CardElidedLabel(text(since, false), Tokens::Typography::subheadline(), true, Qt::ElideRight), 1);
    // Leaves links_ empty, as there is no folder to open.
    return;
  }
  auto* lead = cardLabel(text(since, true), Tokens::Typography::subheadline(), true);
  // Never cut: the links give way instead.
  lead->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(lead);
  // Takes the folders in the order given, up to shownFolders; the caller must put the most
  // important first, as the rest are left out without a hint.
  for (std::size_t i = 0; i < std::min(shownFolders, folders.size()); ++i) {
    // Copied so that the click handler owns its entry; the folders argument is gone once the
    // constructor returns.
    const auto entry = folders[i];
    auto* link = new FolderGrowthLink(label(entry), this);
    link->setToolTip(plainToolTip(entry.path));
    connect(link, &QAbstractButton::clicked, this, [show, entry] {
      if (show) show(entry);
    });
    links_.push_back(link);
    row->addWidget(link);
  }
  // Takes the spare width at the end, so the lead and links stay together at the start of the row.
  row->addStretch(1);
}

}  // namespace ombrelith::ui
