#pragma once

#include "Shared/History/HistoryCardBase.h"

namespace ombrelith::ui {

class FlaggedCard : public InsightCard {
 public:
  static constexpr double days = 30;
  static constexpr std::size_t shownRows = 12;
  static constexpr double panicLookBack = 21'600;

  // `sample`: a fixed list shown as it is, nothing loaded (previews).
  FlaggedCard(MacReportsReader reports, PageServices& services,
              std::optional<std::vector<core::MacReport>> sample = std::nullopt);

  // Folded, newest first, routine reports left out.
  static std::vector<core::MacReport> kept(const std::vector<core::MacReport>& reports);
  // The apps busiest just before a panic: around the last recorded minute
  // of the six hours before it (or the panic itself), at most 3 names.
  static std::vector<std::string> busiestBefore(core::DailyHistoryStore& store, core::Date at);
  // The desktop entry's name of each owner id that has one.
  static std::map<std::string, std::string> ownerNames(const std::vector<core::MacReport>& reports);
  // Opens a report only when it is a regular file that nobody may execute.
  static bool canOpen(const std::filesystem::path& file);
  const std::vector<core::MacReport>& shown() const { return sample_ ? *sample_ : reports_; }
  const std::map<std::string, std::vector<std::string>>& before() const { return before_; }
  const std::map<std::string, std::string>& owners() const { return owners_; }

 protected:
  void reload() override;

 private:
  void refresh() override;
  void lookUpPanics(std::uint64_t pass, std::vector<core::MacReport> panics);
  MacReportsReader reports_reader_;
  std::optional<std::vector<core::MacReport>> sample_;
  std::vector<core::MacReport> reports_;
  std::map<std::string, std::vector<std::string>> before_;
  std::map<std::string, std::string> owners_;
};

}  // namespace ombrelith::ui
