/*
 * Shows the page of apps playing audio, with a notice above the list for a missing permission or a
 * failure. While the page is visible, a repeating timer asks the model to refresh from the audio
 * source; the model's change signal then leads to redraw(), which reads everything it shows back
 * from the model. A new metrics snapshot leads to redraw() too, because the identity shown for an
 * app is worked out from that snapshot. Rows are either updated in place or rebuilt, depending on
 * whether the list of keys is unchanged.
 */
#include "UI/Pages/Volume/VolumeView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/Records/AudioSource.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Audio/AudioAppRow.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// A grouped section's plate.
class VolumeSection : public QWidget {
 public:
  VolumeSection() { setPalette(Tokens::Colors::palette(desktopColorScheme())); }

 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

}  // namespace

// The model is handed the page's runner here but no audio source; refresh() supplies the source on
// every pass.
VolumeView::VolumeView(VolumePageServices services, QWidget* parent)
    : QWidget(parent),
      services_(services.page),
      metrics_(services.metrics),
      model_(std::make_unique<PerAppAudioModel>(services.page.runner())) {
  auto* column = scrollingPageColumn(*this);
  column->setSpacing(8);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());

  notice_ = new VolumeSection;
  auto* noticeRow = new QHBoxLayout(notice_);
  noticeRow->setContentsMargins(pad, pad, pad, pad);
  noticeRow->setSpacing(6);
  noticeSymbol_ = new QLabel;
  noticeSymbol_->setPixmap(Symbols::icon("exclamationmark.circle").pixmap(14, 14));
  noticeRow->addWidget(noticeSymbol_, 0, Qt::AlignTop);
  noticeText_ = cardLabel("", Tokens::Typography::body(), true);
  noticeText_->setWordWrap(true);
  noticeRow->addWidget(noticeText_, 1);
  column->addWidget(notice_);
  column->addSpacing(8);

  column->addWidget(cardLabel(uiText("Apps playing audio"), Tokens::Typography::headline(), false));
  auto* apps = new VolumeSection;
  auto* appsColumn = new QVBoxLayout(apps);
  appsColumn->setContentsMargins(pad, pad, pad, pad);
  appsColumn->setSpacing(12);
  empty_ = cardLabel(uiText("No app is playing audio."), Tokens::Typography::body(), true);
  appsColumn->addWidget(empty_);
  // Rows get a layout of their own so that redraw() can clear and refill it without touching
  // empty_, which stays above them.
  rowsColumn_ = new QVBoxLayout;
  rowsColumn_->setSpacing(12);
  appsColumn->addLayout(rowsColumn_);
  column->addWidget(apps);
  auto* footer = cardLabel(uiText("Experimental. Level, mute, and output are remembered per app and come back whenever "
                                  "it plays. An app at 100% on the system default plays untouched; Reset hands it back "
                                  "and forgets it."),
                           Tokens::Typography::subheadline(), true);
  footer->setWordWrap(true);
  column->addWidget(footer);
  column->addStretch(1);

  // Only configured here; showEvent() starts it, so a page that was built but never shown does no
  // polling.
  timer_ = new QTimer(this);
  timer_->setInterval(refreshSeconds * 1000);
  connect(timer_, &QTimer::timeout, this, &VolumeView::refresh);
  connect(model_.get(), &PerAppAudioModel::changed, this, &VolumeView::redraw);
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, &VolumeView::redraw);
  // Puts the notice, the empty text and the rows into a state that matches the model before any
  // signal has arrived.
  redraw();
}

// Defaulted here, where PerAppAudioModel is a complete type, as destroying a unique_ptr to it
// requires.
VolumeView::~VolumeView() = default;

void VolumeView::refresh() { model_->refresh(services_.sources().audio); }

// The loop runs while the page shows: the first pass at once.
void VolumeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
  timer_->start();
}

// Stopping the timer ends the polling only; the signal connections stay, so a change that arrives
// while hidden still redraws.
void VolumeView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  timer_->stop();
}

// isHidden() reports the label's own hide flag, so the answer holds even when the page itself is
// not on screen, where isVisible() would be false.
bool VolumeView::showsEmptyText() const { return !empty_->isHidden(); }

QString VolumeView::noticeText() const { return notice_->isHidden() ? QString() : noticeText_->text(); }

void VolumeView::redraw() {
  // The permission note wins over a failure; the failure is shown as the
  // source wrote it.
  if (model_->needsPermission()) {
    noticeText_->setText(QString::fromStdString(
        uiText("Ombrelith needs permission to listen to an app's audio before it can change its volume.")));
    noticeSymbol_->setVisible(false);
    notice_->setVisible(true);
  } else if (const auto& message = model_->failureMessage()) {
    noticeText_->setText(QString::fromStdString(*message));
    noticeSymbol_->setVisible(true);
    notice_->setVisible(true);
  } else {
    notice_->setVisible(false);
  }

  const auto& all = model_->rows();
  empty_->setVisible(all.empty());
  const core::Snapshot* snapshot = metrics_.snapshot().get();
  // The same apps in the same order are updated in place, so a slider in use
  // keeps its drag; another set is built anew.
  bool same = rows_.size() == all.size();
  // `same` starts as the size comparison and is tested before each index, so rows_[i] stays in
  // range. Keys are compared by position: a, b turning into b, a counts as another set and
  // rebuilds both rows.
  for (std::size_t i = 0; same && i < all.size(); ++i) same = rows_[i]->row().key == all[i].key;
  if (same) {
    for (std::size_t i = 0; i < all.size(); ++i)
      rows_[i]->display(all[i], PerAppAudioModel::identity(all[i].client, snapshot), model_->devices());
    return;
  }
  // removeWidget() frees the layout slot at once, while deleteLater() postpones the destruction to
  // the event loop, so a row whose own handler is still on the call stack outlives it.
  for (auto* row : rows_) {
    rowsColumn_->removeWidget(row);
    row->deleteLater();
  }
  rows_.clear();
  for (const auto& entry : all) {
    auto* row = new AudioAppRow(entry, PerAppAudioModel::identity(entry.client, snapshot), model_->devices(), *model_,
                                false);
    rowsColumn_->addWidget(row);
    rows_.push_back(row);
  }
}

}  // namespace ombrelith::ui
