#pragma once

// The Security page's configuration profiles: the last reading of the
// profiles source. This system has no live profiles reader, so only the
// demonstration gives the model a source; without one the card stays out of
// the page. A new source empties what was read.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "Core/Rules/ConfigurationProfiles.h"
#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::ui {

class ProfilesModel final : public SourcedPageModel<core::ProfilesSource> {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  using SourcedPageModel::SourcedPageModel;

  // A read has finished since the model was made or its source changed.
  bool loaded() const { return loaded_; }
  const std::optional<core::ProfilesReading>& reading() const { return reading_; }

  // Stores the source and forgets the reading; a read under way still
  // stores its answer.
  void useSource(std::shared_ptr<core::ProfilesSource> source);
  // Reads the source on `runner` (at once when empty); the answer comes back
  // to the interface thread. Without a source nothing is read.
  void load(const Runner& runner);

 signals:
  void changed();

 private:
  void store(core::ProfilesReading reading);

  bool loaded_ = false;
  std::optional<core::ProfilesReading> reading_;
};

}  // namespace ombrelith::ui
