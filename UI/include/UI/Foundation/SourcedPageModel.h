#pragma once

// The least form of a page model that reads one source: created complete
// over its source, with nothing read from it yet. The models that keep their
// own source are switched through useSource(); the hub rebuilds the others
// as new objects instead.

#include <QObject>
#include <memory>
#include <utility>

namespace ombrelith::ui {

template <class Source>
class SourcedPageModel : public QObject {
 public:
  explicit SourcedPageModel(std::shared_ptr<Source> source, QObject* parent = nullptr)
      : QObject(parent), source_(std::move(source)) {}
  const std::shared_ptr<Source>& source() const { return source_; }
  void useSource(std::shared_ptr<Source> source) { source_ = std::move(source); }

 private:
  std::shared_ptr<Source> source_;
};

}  // namespace ombrelith::ui
