/*
 * Shows a card with a limited number of the model's apps, each as a compact AudioAppRow, followed
 * by a count of the remaining ones and a line for a failed change. A change in the model and a new
 * metrics snapshot both lead to refresh, which reads the whole state again and then updates or
 * replaces the rows. User input bypasses this class: each row talks to the model itself. The model
 * and the metrics are used on every refresh and must outlive the section.
 */
#include "UI/Shared/Audio/CompactVolumeSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Shared/Audio/AudioAppRow.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

namespace CompactVolumeTexts {

std::string moreLine(std::size_t more) { return uiText("%lld more in the Sound tab", static_cast<std::int64_t>(more)); }

}  // namespace CompactVolumeTexts

CompactVolumeSection::CompactVolumeSection(PerAppAudioModel& model, LiveMetrics& metrics, int limit, ColorScheme scheme,
                                           QWidget* parent)
    : QWidget(parent), model_(model), metrics_(metrics), limit_(limit), scheme_(scheme) {
  // Set on the section itself so that child widgets inherit the colours of the given scheme.
  setPalette(Tokens::Colors::palette(scheme_));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(8);
  // The same fixed pink as the Sound page.
  auto* header = new CardHeader(QString::fromStdString(uiText("Apps playing audio")), "speaker.wave.2", std::nullopt,
                                Tokens::Colors::system(SystemColor::pink, scheme_));
  header->setScheme(scheme_, AccessibilitySettings::shared().contrast());
  column->addWidget(header);

  rowsColumn_ = new QVBoxLayout;
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(8);
  column->addLayout(rowsColumn_);

  more_ = cardLabel("", Tokens::Typography::subheadline(), true);
  column->addWidget(more_);

  failureLine_ = new QWidget;
  auto* failureRow = new QHBoxLayout(failureLine_);
  failureRow->setContentsMargins(0, 0, 0, 0);
  failureRow->setSpacing(4);
  auto* symbol = new QLabel;
  symbol->setPixmap(Symbols::icon("exclamationmark.circle").pixmap(12, 12));
  failureRow->addWidget(symbol, 0, Qt::AlignTop);
  failure_ = cardLabel("", Tokens::Typography::subheadline(), true);
  failure_->setWordWrap(true);
  failureRow->addWidget(failure_, 1);
  column->addWidget(failureLine_);

  connect(&model_, &PerAppAudioModel::changed, this, &CompactVolumeSection::refresh);
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, &CompactVolumeSection::refresh);
  // Fills the card once by hand, as the signals only report later changes.
  refresh();
}

std::vector<AudioAppRow*> CompactVolumeSection::shownRows() const { return rows_; }

void CompactVolumeSection::refresh() {
  const auto& all = model_.rows();
  // A negative limit counts as 0; cast directly to an unsigned type it would become a huge number.
  // With 5 apps and a limit of 3, 3 rows are shown and the line below counts 2 more.
  const std::size_t shown = std::min(all.size(), static_cast<std::size_t>(std::max(limit_, 0)));
  const core::Snapshot* snapshot = metrics_.snapshot().get();
  // Rows of the same apps in the same order are updated in place, so a
  // control in use keeps working; another set of apps is built anew.
  bool same = rows_.size() == shown;
  for (std::size_t i = 0; same && i < shown; ++i) same = rows_[i]->row().key == all[i].key;
  if (same) {
    for (std::size_t i = 0; i < shown; ++i)
      rows_[i]->display(all[i], PerAppAudioModel::identity(all[i].client, snapshot), model_.devices());
  } else {
    // Deletion is deferred because a refresh can be set off by a control inside one of these rows,
    // whose handler must still be able to return.
    for (auto* row : rows_) row->deleteLater();
    // The old rows live on until the event loop deletes them, so they are taken out of the layout
    // now to make way for the new ones.
    for (auto* row : rows_) rowsColumn_->removeWidget(row);
    rows_.clear();
    for (std::size_t i = 0; i < shown; ++i) {
      auto* row = new AudioAppRow(all[i], PerAppAudioModel::identity(all[i].client, snapshot), model_.devices(), model_,
                                  true, scheme_);
      rowsColumn_->addWidget(row);
      rows_.push_back(row);
    }
  }
  more_->setVisible(all.size() > shown);
  // The text is left as it was when nothing remains to count, since the label is hidden then.
  if (all.size() > shown) more_->setText(QString::fromStdString(CompactVolumeTexts::moreLine(all.size() - shown)));
  // Linux has no capture consent to ask for: only a failed change is said.
  const auto& message = model_.failureMessage();
  // A message stays hidden while the model reports that it needs permission.
  failureLine_->setVisible(message.has_value() && !model_.needsPermission());
  if (message) failure_->setText(QString::fromStdString(*message));
  // With no apps the whole card disappears. The signal connections stay active while it is hidden,
  // so the next refresh that finds an app brings it back.
  setVisible(!all.empty());
  // The number of visible rows and lines may have changed, so the parent layout is told to ask for
  // the size again.
  updateGeometry();
}

void CompactVolumeSection::paintEvent(QPaintEvent*) { paintCardPlate(*this, scheme_); }

}  // namespace ombrelith::ui
