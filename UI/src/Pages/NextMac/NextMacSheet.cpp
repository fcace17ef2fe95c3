/*
 * Shows the next-computer report in a dialog, switches it between 7 and 30 days and saves it as a
 * PDF. The model holds the period and the report. The sheet asks it to build on the first show and
 * again on each later change of period, and the model's signals then drive the buttons and the
 * preview. Saving doesn't copy the preview: it paints the report afresh into a PDF in memory,
 * strips the document information from it and only then writes the file.
 */
#include "UI/Pages/NextMac/NextMacSheet.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "Core/Foundation/Log.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Pages/NextMac/NextMacPage.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// Qt's PDF writer always adds an information dictionary (producer, creation
// date). The report carries none: the reference to it is blanked in the
// trailer and the dictionary's entries are blanked in place, with spaces of
// the same length so every offset of the cross-reference table stays true.
void dropDocumentInfo(QByteArray& pdf) {
  // The trailer stands near the end of a PDF, so the last match is taken rather than one earlier
  // in the content.
  const auto trailer = pdf.lastIndexOf("trailer");
  if (trailer < 0) return;
  const auto info = pdf.indexOf("/Info", trailer);
  if (info < 0) return;
  // Walks over the digits and spaces of the reference. For "/Info 2 0 R" the loop stops at the R,
  // and the object number is "2".
  auto end = info + 5;
  while (end < pdf.size() && (pdf[end] == ' ' || std::isdigit(static_cast<unsigned char>(pdf[end])))) ++end;
  if (end >= pdf.size() || pdf[end] != 'R') return;
  const QByteArray number = pdf.mid(info + 5, end - info - 5).trimmed().split(' ').value(0);
  for (auto i = info; i <= end; ++i) pdf[i] = ' ';
  // The leading newline keeps a search for "2 0 obj" from matching inside "12 0 obj".
  const auto object = pdf.indexOf("\n" + number + " 0 obj");
  if (object < 0) return;
  const auto open = pdf.indexOf("<<", object);
  const auto close = pdf.indexOf(">>", open);
  if (open < 0 || close < 0) return;
  // The brackets and line breaks stay, which leaves a valid, empty dictionary.
  for (auto i = open + 2; i < close; ++i)
    if (pdf[i] != '\n') pdf[i] = ' ';
}

// A cancelled dialog gives an empty name, which becomes nullopt, so savePDF can stop without
// writing or reporting anything.
std::optional<QString> askWhereToSave(QWidget* owner, const QString& proposed) {
  const QString chosen = QFileDialog::getSaveFileName(owner, QString::fromStdString(uiText("Save PDF")), proposed,
                                                      QString::fromStdString(uiText("PDF document (*.pdf)")));
  if (chosen.isEmpty()) return std::nullopt;
  return chosen;
}

}  // namespace

NextMacSheet::NextMacSheet(NextMacServices services, QWidget* parent)
    : QDialog(parent), services_(services), model_(services.model) {
  setWindowTitle(QString::fromStdString(NextMacTexts::title()));
  setMinimumSize(680, 460);
  setMaximumHeight(860);
  resize(700, 760);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 16, 16, 16);
  header->setSpacing(12);
  week_ = new QPushButton(QString::fromStdString(uiText("7 days")));
  month_ = new QPushButton(QString::fromStdString(uiText("30 days")));
  // The group is exclusive by default, so checking one period unchecks the other.
  auto* period = new QButtonGroup(this);
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  for (auto* button : {week_, month_}) {
    button->setCheckable(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // the focused one. Switched off here, Enter stays with Done.
    button->setAutoDefault(false);
    period->addButton(button);
    segments->addWidget(button);
  }
  week_->setAccessibleDescription(QString::fromStdString(uiText("Period")));
  month_->setAccessibleDescription(QString::fromStdString(uiText("Period")));
  // Uses clicked, which setChecked doesn't emit, so followDays can update the buttons without
  // calling back into the model.
  connect(week_, &QPushButton::clicked, this, [this] { model_.setDays(7); });
  connect(month_, &QPushButton::clicked, this, [this] { model_.setDays(30); });
  header->addLayout(segments);
  header->addStretch(1);
  save_ = new QPushButton(QString::fromStdString(uiText("Save PDF…")));
  save_->setAutoDefault(false);
  connect(save_, &QPushButton::clicked, this, &NextMacSheet::savePDF);
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")));
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  header->addWidget(save_);
  header->addWidget(done);
  column->addLayout(header);

  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  column->addWidget(line);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setBackgroundRole(QPalette::Dark);
  preview_ = new QStackedWidget;
  auto* waitingHolder = new QWidget;
  auto* waitingLayout = new QVBoxLayout(waitingHolder);
  waitingLayout->setContentsMargins(24, 24, 24, 24);
  auto* waiting = new QProgressBar;
  // An empty range makes the bar a busy indicator without a percentage.
  waiting->setRange(0, 0);
  waiting->setTextVisible(false);
  waiting->setFixedWidth(240);
  auto* waitingFrame = new QWidget;
  waitingFrame->setFixedSize(612, 280);
  auto* waitingFrameLayout = new QVBoxLayout(waitingFrame);
  waitingFrameLayout->addWidget(waiting, 0, Qt::AlignCenter);
  waitingLayout->addWidget(waitingFrame, 0, Qt::AlignHCenter | Qt::AlignTop);
  waitingLayout->addStretch(1);
  // The order of the two addWidget calls matters: the waiting page must be index 0 and the report
  // page index 1, as isWaiting and showReport use these numbers.
  preview_->addWidget(waitingHolder);
  auto* pageHolder = new QWidget;
  auto* pageLayout = new QVBoxLayout(pageHolder);
  pageLayout->setContentsMargins(24, 24, 24, 24);
  page_ = new NextMacPage(NextMacReport{});
  auto* shadow = new QGraphicsDropShadowEffect(page_);
  shadow->setColor(QColor(0, 0, 0, 64));
  shadow->setBlurRadius(20);
  shadow->setOffset(0, 3);
  page_->setGraphicsEffect(shadow);
  pageLayout->addWidget(page_, 0, Qt::AlignHCenter | Qt::AlignTop);
  preview_->addWidget(pageHolder);
  scroll->setWidget(preview_);
  column->addWidget(scroll, 1);

  choose_ = [this](const QString& proposed) { return askWhereToSave(this, proposed); };
  // The callback may run after the page services are gone, so it holds them through a QPointer and
  // then shows nothing.
  reveal_ = [this](const QString& path) {
    // The app's toast, which outlives the sheet.
    showInFiles(path.toStdString(), [pages = QPointer<PageServices>(&services_.pages)](const std::string& text) {
      if (pages) pages->showToast(text);
    });
  };

  // Closing works from both sides without a loop. When the user closes the sheet it is already
  // hidden as finished arrives, so the model's answering signal fails the isVisible test and
  // doesn't reject a second time.
  connect(this, &QDialog::finished, this, [this] { model_.setPresented(false); });
  connect(&model_, &NextMacModel::presentedChanged, this, [this] {
    if (!model_.isPresented() && isVisible()) reject();
  });
  connect(&model_, &NextMacModel::reportChanged, this, &NextMacSheet::showReport);
  connect(&model_, &NextMacModel::daysChanged, this, &NextMacSheet::followDays);
  // The signals only tell of later changes, so the buttons and the preview are first set by hand
  // from the model's present state.
  followDays();
  built_ = false;
  showReport();
}

QPushButton* NextMacSheet::periodButton(int days) const { return days == 7 ? week_ : month_; }

// Null while the waiting page is up, so callers must check it.
NextMacPage* NextMacSheet::page() const { return isWaiting() ? nullptr : page_; }

bool NextMacSheet::isWaiting() const { return preview_->currentIndex() == 0; }

// Show events can come more than once for one sheet; built_ lets just the first of them start a
// build.
void NextMacSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!built_) {
    built_ = true;
    model_.build(services_.pages);
  }
}

// Before the first show only the buttons follow the model. The build is left to showEvent, so a
// period chosen earlier doesn't cost an extra one.
void NextMacSheet::followDays() {
  week_->setChecked(model_.days() == 7);
  month_->setChecked(model_.days() == 30);
  // Every change of period builds the report for it; the old page stays meanwhile.
  if (built_) model_.build(services_.pages);
}

void NextMacSheet::showReport() {
  const auto& report = model_.report();
  save_->setEnabled(report.has_value());
  if (!report) {
    preview_->setCurrentIndex(0);
    return;
  }
  page_->setReport(*report);
  preview_->setCurrentIndex(1);
}

std::optional<QByteArray> NextMacSheet::pdfData(const NextMacReport& report) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one painter unit is one point, so a Letter page measures 612 by 792
    // units.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QString());
    // The scale override is shared by the whole interface. It is set to 1.0 so the user's own
    // scale doesn't alter the PDF, and each way out after this point must put the kept value back.
    auto& customization = Tokens::customization();
    const auto kept = customization.scaleOverride();
    customization.setScaleOverride(1.0);
    {
      // The painter has its own scope because the end of the PDF is written when painting ends;
      // bytes isn't complete before that.
      QPainter painter(&writer);
      if (!painter.isActive()) {
        customization.setScaleOverride(kept);
        return std::nullopt;
      }
      NextMacPainting::paint(painter, report);
    }
    customization.setScaleOverride(kept);
  }
  if (bytes.isEmpty()) return std::nullopt;
  dropDocumentInfo(bytes);
  return bytes;
}

// The PDF is made in full before the path is touched, so a failed rendering leaves the disk alone.
// Each failure shows its own toast, and the file is revealed only once it is in place.
NextMacSheet::SaveResult NextMacSheet::saveTo(const NextMacReport& report, const QString& path) {
  const auto bytes = pdfData(report);
  if (!bytes) {
    services_.pages.showToast(uiText("The report couldn't be made."));
    return SaveResult::notMade;
  }
  // Written aside and moved into place: an old file stays whole on failure.
  QSaveFile file(path);
  // The size comparison catches a short write, and commit comes last because it is the step that
  // replaces the old file.
  const bool written = file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() && file.commit();
  if (!written) {
    file.cancelWriting();
    core::logger("ui", "next-mac")->error("Next computer report: write failed");
    services_.pages.showToast(uiText("The report couldn't be saved there."));
    return SaveResult::notWritten;
  }
  if (reveal_) reveal_(path);
  return SaveResult::saved;
}

void NextMacSheet::savePDF() {
  // Takes a copy: the file dialog runs an event loop in which the model may change its report, and
  // the PDF should hold the one present at the click.
  const auto report = model_.report();
  if (!report || !choose_) return;
  const auto downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Translator: File name of the next-computer report
  const auto name = QString::fromStdString(uiText("Your Next Computer.pdf"));
  // Without a known downloads folder the bare file name is proposed.
  const auto chosen = choose_(downloads.isEmpty() ? name : downloads + "/" + name);
  if (!chosen) return;
  saveTo(*report, *chosen);
}

}  // namespace ombrelith::ui
