/*
 * Keeps the latest list of developer tools and the time it was read. load queries the source on a
 * pool thread and hands the result to apply on the interface thread, which emits changed only if
 * the list differs or is the first.
 */
#include "UI/Pages/Projects/DevToolsModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "Core/Foundation/Clock.h"

namespace ombrelith::ui {

namespace {

void toolsPoolRunner(std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }

}  // namespace

DevToolsModel::DevToolsModel(std::shared_ptr<projects::DevToolSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)), runner_(toolsPoolRunner) {}

std::vector<projects::DevTool> DevToolsModel::leftBehind() const {
  std::vector<projects::DevTool> left;
  for (const auto& tool : tools_)
    if (tool.isLeftBehind()) left.push_back(tool);
  return left;
}

// The comparison has to come before the move into tools_. readAt_ is updated even when no signal
// follows, so an unchanged list still gets a fresh time.
void DevToolsModel::apply(std::vector<projects::DevTool> tools, std::optional<core::Date> readAt) {
  const bool differs = tools != tools_ || !loaded_;
  readAt_ = readAt;
  tools_ = std::move(tools);
  loaded_ = true;
  if (differs) emit changed();
}

void DevToolsModel::load(std::function<void()> done) {
  auto source = source_;
  QPointer<DevToolsModel> self(this);
  runner_([self, source, done = std::move(done)]() mutable {
    // Taken before the query, so a slow one doesn't make the list seem newer than it is.
    const core::Date readAt = core::ReferenceClock::now();
    auto tools = source ? source->tools() : std::vector<projects::DevTool>{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, readAt, tools = std::move(tools), done = std::move(done)]() mutable {
          if (!self) return;
          self->apply(std::move(tools), readAt);
          if (done) done();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace ombrelith::ui
