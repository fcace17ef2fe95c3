#pragma once

// The usage report saved as a two-page US Letter PDF. One request at a time:
// while a request's report loads, further requests are dropped; once loaded,
// a save dialog asks where (opening in Downloads), the PDF is made in memory
// and written atomically, and the file is shown in the file manager. A
// cancelled dialog ends the flow quietly; failures end in a toast.

#include <QByteArray>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/UsageReport.h"
#include "UI/Foundation/Required.h"

namespace ombrelith::ui {

class ReportFlow : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    // Loads the report of the period ending at `now` off the interface
    // thread and hands it back on it.
    Required<std::function<void(core::UsageReport::Period period, std::string mac, core::Date now,
                                std::function<void(core::UsageReport)> done)>>
        load;
    // The save dialog: proposed name and start folder in, the path out.
    Required<std::function<std::optional<std::filesystem::path>(
        const std::string& proposedName, const std::optional<std::filesystem::path>& startFolder)>>
        chooseFile;
    Required<std::function<void(const std::filesystem::path& file)>> reveal;
    Required<std::function<void(const std::string& text)>> toast;
    Required<std::function<std::string()>> macName;  // "<marketing name>, <chip>"
    Required<std::function<std::optional<std::filesystem::path>()>> downloads;
    const core::WallClock* clock = nullptr;  // the system clock when none
  };

  explicit ReportFlow(Hooks hooks, QObject* parent = nullptr);

  // Accepts the request unless one is loading; returns at once.
  void save(core::UsageReport::Period period);
  bool isPreparing() const { return preparing_; }

  // "Ombrelith Report, Mar 3 – 9, 2026.pdf" with "/" made "-" and ":" made ".".
  static std::string suggestedName(const core::UsageReport& report,
                                   const core::LocalCalendar& calendar = core::LocalCalendar::current());

 private:
  void loaded(core::UsageReport report);

  Hooks hooks_;
  bool preparing_ = false;
};

struct ReportPDF {
  ReportPDF() = delete;

  // The finished two-page PDF (US Letter, 612 x 792 points, page 1 first);
  // none when the PDF could not be made.
  static std::optional<QByteArray> pdfData(const core::UsageReport& report,
                                           const core::LocalCalendar& calendar = core::LocalCalendar::current());

  // The save dialog, opening in `startFolder`, and the user's Downloads
  // folder when there is one: what the app's one flow asks where to save.
  static std::optional<std::filesystem::path> chooseFile(const std::string& proposedName,
                                                         const std::optional<std::filesystem::path>& startFolder);
  static std::optional<std::filesystem::path> downloads();
  // "<marketing name>, <chip>" of this computer.
  static std::string macName();
};

}  // namespace ombrelith::ui
