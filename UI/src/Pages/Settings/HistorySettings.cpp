/*
 * Lets the user choose how long history is kept, and export, measure or delete it. Preferences are
 * written directly, while work on the history store goes to the runner of the page services, with
 * results shown by callbacks. The store is fetched anew for each operation and may be null; jobs
 * share ownership of it, so it lives until they end. Questions and messages go through the
 * functions in dialogs_, filled with desktop dialogs by default. A change of the history
 * generation rereads the size and decides again whether export is offered.
 */
#include "UI/Pages/Settings/HistorySettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Paths.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Metric.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/ConfirmationButtons.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// Each dialog is a plain function, so one can be replaced without changing the pane. They hold the
// owner as a bare pointer and must not be called after it is gone.
HistorySettings::Dialogs settingsDesktopDialogs(QWidget* owner, PageServices& pages) {
  HistorySettings::Dialogs dialogs;
  dialogs.confirm = [owner](const std::string& title, const std::string& message, const std::string& action) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(title),
                    QMessageBox::NoButton, owner);
    box.setInformativeText(QString::fromStdString(message));
    auto* confirm = box.addButton(QString::fromStdString(action), QMessageBox::DestructiveRole);
    addCancelAsDefault(box);
    box.exec();
    // Comparing with the one confirming button makes Cancel, Escape and closing the window all
    // count as no.
    return box.clickedButton() == confirm;
  };
  dialogs.saveFile = [owner](const std::string& name) -> std::optional<std::filesystem::path> {
    const QString chosen =
        QFileDialog::getSaveFileName(owner, QString(), QString::fromStdString((core::homeDirectory() / name).string()),
                                     QString::fromStdString(uiText("Comma-separated values (*.csv)")));
    // Qt returns an empty name when the user cancels, which becomes nullopt here.
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
  };
  dialogs.alert = [owner](const std::string& text) {
    QMessageBox::warning(owner, QString::fromStdString(text), QString::fromStdString(text));
  };
  // The callback may come after the page services are gone. The QPointer is then null and the
  // message is dropped.
  dialogs.reveal = [pages = QPointer<PageServices>(&pages)](const std::filesystem::path& file) {
    showInFiles(file.string(), [pages](const std::string& text) {
      if (pages) pages->showToast(text);
    });
  };
  return dialogs;
}

}  // namespace

// 365 becomes "1 year" and 30 becomes "30 days". The number is widened to 64 bits because %lld
// expects that size.
std::string HistorySettings::retentionTitle(int days) {
  if (days == 365) return uiText("1 year");
  return uiText("%lld days", static_cast<std::int64_t>(days));
}

// The extension is added outside the translated text, so no translation can alter it.
std::string HistorySettings::exportFileName(core::Date day, std::string_view timeZoneID) {
  return uiText("Ombrelith history %@", core::Formatters::localDay(day, timeZoneID)) + ".csv";
}

// The dialogs are made from services_.pages, not from the parameter, which has been moved from by
// then. So services_ must be declared before dialogs_ in the class, as members are initialized in
// that order.
HistorySettings::HistorySettings(SettingsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), dialogs_(settingsDesktopDialogs(this, services_.pages)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(16);

  auto* keeping = new QFormLayout;
  retention_ = new QComboBox;
  for (const int days : core::HistoryRetention::choices)
    retention_->addItem(QString::fromStdString(retentionTitle(days)), days);
  keeping->addRow(QString::fromStdString(uiText("Keep history for")), retention_);
  front_ = new QCheckBox(QString::fromStdString(uiText("Record which app is in front")));
  // Set before toggled is connected further down, so showing the stored value does not write it
  // back.
  front_->setChecked(PreferenceRead::recordsTimeInFront(services_.preferences));
  keeping->addRow(front_);
  column->addLayout(keeping);
  for (const auto* text : {"Detail by the minute for 48 hours, by the quarter-hour for 30 days, then by the hour. A "
                           "year takes about 40 to 60 MB.",
                           "Which app is in front gives time in use, Time in front and apps open but unused; off, "
                           "those stay empty."}) {
    auto* footer = cardLabel(uiText(text), Tokens::Typography::subheadline(), true);
    footer->setWordWrap(true);
    column->addWidget(footer);
  }

  auto* database = new QFormLayout;
  size_ = cardLabel("", cardDigitsFont(Tokens::Typography::body()), false);
  database->addRow(QString::fromStdString(uiText("Database size")), size_);
  location_ = cardLabel(locationText().toStdString(), Tokens::Typography::bodyMonospaced(), true);
  location_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  database->addRow(QString::fromStdString(uiText("Location")), location_);
  column->addLayout(database);
  export_ = new QPushButton(QString::fromStdString(uiText("Export History…")));
  export_->setToolTip(
      QString::fromStdString(uiText("Every hour kept, for every app, as a CSV file for a spreadsheet")));
  connect(export_, &QPushButton::clicked, this, &HistorySettings::exportHistory);
  column->addWidget(export_, 0, Qt::AlignLeft);
  auto* erase = new QPushButton(QString::fromStdString(uiText("Delete History…")));
  connect(erase, &QPushButton::clicked, this, &HistorySettings::deleteHistory);
  column->addWidget(erase, 0, Qt::AlignLeft);
  column->addStretch();

  showRetention();
  connect(retention_, &QComboBox::activated, this,
          [this](int index) { pickRetention(retention_->itemData(index).toLongLong()); });
  connect(front_, &QCheckBox::toggled, this,
          [this](bool on) { (void)services_.preferences.setBool(PreferenceKey::recordsTimeInFront, on); });
  // A new generation can mean another store or other contents, so both the export button and the
  // size are brought up to date.
  services_.watchHistoryGeneration(*this, [this] {
    export_->setVisible(offersExport());
    readSize();
  });
  export_->setVisible(offersExport());
  readSize();
}

std::int64_t HistorySettings::retentionDays() const {
  return PreferenceRead::historyRetentionDays(services_.preferences);
}

QString HistorySettings::locationText() const {
  return QString::fromStdString(
      core::Formatters::displayPath(core::dataDirectory().string(), core::homeDirectory().string()));
}

// Export is an optional ability of a store, found by the cast. With no store the cast gives null
// as well, so the button is hidden in both cases.
bool HistorySettings::offersExport() const {
  return std::dynamic_pointer_cast<core::HistoryExporting>(services_.pages.history()) != nullptr;
}

// Looks the days up as an int, the type they were added with in the constructor.
void HistorySettings::showRetention() {
  // A kept period that is none of the choices leaves the menu without one.
  retention_->setCurrentIndex(retention_->findData(static_cast<int>(retentionDays())));
}

// Keeping less loses data, so it needs a confirmation; keeping more is applied at once, and
// picking the same period does nothing. With 90 days kept, picking 30 asks first. If the user
// declines, the preference stays at 90 and the final showRetention() moves the menu back from 30.
void HistorySettings::pickRetention(std::int64_t days) {
  const auto kept = retentionDays();
  if (days < kept) {
    const bool confirmed = dialogs_.confirm(
        uiText("Delete history older than %lld days?", days),
        uiText("What's older is removed for good the next time Ombrelith records. Live figures keep working."),
        uiText("Keep Less History"));
    if (confirmed) applyRetention(days);
  } else if (days > kept) {
    applyRetention(days);
  }
  showRetention();
}

void HistorySettings::applyRetention(std::int64_t days) {
  (void)services_.preferences.setInteger(PreferenceKey::historyRetentionDays, days);
  // Without a store the preference alone is written. With one, the new period is handed to the
  // runner and no result is awaited.
  if (auto store = services_.pages.history())
    services_.pages.runner()([store, days] { store->setRetentionDays(days); });
}

// Reads the size off the interface thread. Each call takes a new pass number, and an answer with
// an older one is dropped: if passes 3 and 4 overlap, only 4 is shown, even when 3 finishes last.
// With no store, the size shown before stays.
void HistorySettings::readSize() {
  auto store = services_.pages.history();
  if (!store) return;
  const auto pass = ++sizePass_;
  loadOffInterfaceThread(
      services_.pages.runner(), this, [store] { return store->fileSize(); },
      [this, pass](std::uint64_t bytes) {
        // sizePass_ is compared here, when the answer arrives, because a newer read may have
        // started since.
        if (pass != sizePass_) return;
        sizeBytes_ = bytes;
        size_->setText(QString::fromStdString(core::Formatters::bytes(static_cast<double>(bytes))));
      });
}

// Casts again instead of relying on the visible button, since the store is fetched anew and may no
// longer be able to export.
void HistorySettings::exportHistory() {
  auto exporter = std::dynamic_pointer_cast<core::HistoryExporting>(services_.pages.history());
  if (!exporter) return;
  const auto file =
      dialogs_.saveFile(exportFileName(core::ReferenceClock::now(), core::LocalCalendar::current().timeZoneID()));
  if (!file) return;  // cancelled: nothing happens
  // Written straight to the chosen file (the store replaces it only once
  // every line is written): no copy is left in a shared temporary folder.
  loadOffInterfaceThread(
      services_.pages.runner(), this, [exporter, file = *file] { return exporter->exportCSV(file).has_value(); },
      [this, file = *file](bool written) {
        // The job returns just whether the export worked, so the message gives no cause. After a
        // success the file is shown in its folder.
        if (written)
          dialogs_.reveal(file);
        else
          dialogs_.alert(uiText("Couldn't export the history."));
      });
}

void HistorySettings::deleteHistory() {
  if (!dialogs_.confirm(uiText("Delete all history?"),
                        uiText("Every recorded minute and alert is removed. Live figures keep working."),
                        uiText("Delete History")))
    return;
  // Fetched after the question, because the dialog runs its own event loop and the store may
  // change while it is open.
  auto store = services_.pages.history();
  if (!store) return;
  loadOffInterfaceThread(
      services_.pages.runner(), this, [store] { return store->eraseAll().has_value(); },
      [this](bool) {
        // A failed erase is not reported: every reader still reloads.
        services_.bumpHistoryGeneration();
        // The generation change may already have started a read through the watch set up in the
        // constructor. This one then takes a later pass number, and the earlier answer is ignored.
        readSize();
      });
}

}  // namespace ombrelith::ui
