#pragma once

// The Storage page's Photos library card: what each Photos library takes,
// part by part. A full measurement runs when the card comes on screen and is
// reused for an hour; a single library is measured again on request. The
// source blocks, so its calls run on the runner and land back here.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/PhotosLibrary.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::ui {

class PhotosLibraryModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr double reuseSeconds = 3'600;

  struct Row {
    std::string title;
    std::string help;
    std::uint64_t bytes = 0;
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit PhotosLibraryModel(std::shared_ptr<core::PhotosLibrarySource> source, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  const std::shared_ptr<core::PhotosLibrarySource>& source() const { return source_; }
  // Replaces the source and forgets the last measurement.
  void useSource(std::shared_ptr<core::PhotosLibrarySource> source);

  // Measures every library unless a measurement runs or the last one, taken
  // at or before `now`, is under an hour old.
  void refresh(core::Date now);
  // Measures one library again and puts its report in place of the old one.
  void measure(const std::string& path);

  // None until the first measurement ends.
  const std::optional<std::vector<core::PhotosLibraryReport>>& reports() const { return reports_; }
  const std::optional<core::Date>& measuredAt() const { return measuredAt_; }
  bool isLoading() const { return isLoading_; }

  // A measured library's parts largest first, empty parts left out.
  static std::vector<Row> rows(const core::PhotosLibraryParts& parts);
  // The card's one-line summary of every library.
  static std::string summary(const std::vector<core::PhotosLibraryReport>& reports);

 signals:
  void reportsChanged();

 private:
  void setReports(std::optional<std::vector<core::PhotosLibraryReport>> reports);

  std::shared_ptr<core::PhotosLibrarySource> source_;
  std::optional<std::vector<core::PhotosLibraryReport>> reports_;
  std::optional<core::Date> measuredAt_;
  bool isLoading_ = false;
  std::uint64_t generation_ = 0;  // a new source makes earlier answers stale
  Runner runner_;
};

}  // namespace ombrelith::ui
