#pragma once

// The Projects page's developer tools: the language servers, file watchers
// and test runners of the latest reading, in the source's order (left-behind
// tools first). It has no loop of its own: the page loads it when shown and
// every 10 seconds while it stays. The hub builds a new model when its
// source is replaced.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Projects/DevTools.h"

namespace ombrelith::ui {

class DevToolsModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;

  // Reads run on the global thread pool until replaced.
  explicit DevToolsModel(std::shared_ptr<projects::DevToolSource> source, QObject* parent = nullptr);

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  const std::shared_ptr<projects::DevToolSource>& source() const { return source_; }

  const std::vector<projects::DevTool>& tools() const { return tools_; }
  bool isLoaded() const { return loaded_; }
  // When the list shown was read (the bound of a quit's start check).
  const std::optional<core::Date>& readAt() const { return readAt_; }
  // The tools their editor or terminal left behind, in list order.
  std::vector<projects::DevTool> leftBehind() const;

  // One reading; `done` runs on the interface thread once it is applied.
  void load(std::function<void()> done = {});
  // Stores a reading as a load does.
  void apply(std::vector<projects::DevTool> tools, std::optional<core::Date> readAt = std::nullopt);

 signals:
  void changed();

 private:
  std::shared_ptr<projects::DevToolSource> source_;
  Runner runner_;
  std::vector<projects::DevTool> tools_;
  bool loaded_ = false;
  std::optional<core::Date> readAt_;
};

}  // namespace ombrelith::ui
