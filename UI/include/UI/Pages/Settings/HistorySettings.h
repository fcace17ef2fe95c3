#pragma once

// The history settings pane: how many days of history to keep (a shorter
// period asks first, since what is older goes for good), whether the app in
// front is recorded, the database's size and folder, the CSV export and the
// deletion of all history.

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Preferences.h"
#include "UI/Pages/Settings/SettingsServices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace ombrelith::ui {

class HistorySettings : public QWidget {
  Q_OBJECT

 public:
  // The dialogs the pane asks, replaceable in tests: a confirmation (title,
  // message, destructive action) answering whether it was confirmed; the
  // save panel answering the chosen file (none: cancelled); an alert; the
  // reveal of a saved file in the file manager.
  struct Dialogs {
    std::function<bool(const std::string& title, const std::string& message, const std::string& action)> confirm;
    std::function<std::optional<std::filesystem::path>(const std::string& defaultName)> saveFile;
    std::function<void(const std::string& text)> alert;
    std::function<void(const std::filesystem::path& file)> reveal;
  };

  HistorySettings(SettingsServices services, QWidget* parent = nullptr);

  void setDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }

  std::int64_t retentionDays() const;
  // A pick from the menu: a shorter period asks first, a longer or equal one
  // is kept at once; only a changed value reaches the store.
  void pickRetention(std::int64_t days);
  std::uint64_t sizeBytes() const { return sizeBytes_; }
  bool offersExport() const;
  void exportHistory();
  void deleteHistory();
  // "Ombrelith history 2026-09-28.csv"
  static std::string exportFileName(core::Date day, std::string_view timeZoneID);
  // The option titles of the menu, in order.
  static std::string retentionTitle(int days);
  QString locationText() const;

  QComboBox& retentionMenu() const { return *retention_; }

 private:
  void applyRetention(std::int64_t days);
  void readSize();
  void showRetention();

  SettingsServices services_;
  Dialogs dialogs_;
  std::uint64_t sizeBytes_ = 0;
  QComboBox* retention_;
  QCheckBox* front_;
  QLabel* size_;
  QLabel* location_;
  QPushButton* export_;
  std::uint64_t sizePass_ = 0;
};

}  // namespace ombrelith::ui
