#pragma once

// Whether recent software updates changed how much apps use. The generation
// is the hub's history generation it last loaded at; -1 until it loads, so
// the first look always loads (the hub's generation starts at 0).

#include <QObject>
#include <cstdint>

namespace ombrelith::ui {

class UpdatesModel final : public QObject {
 public:
  std::int64_t loadedGeneration = -1;
};

}  // namespace ombrelith::ui
