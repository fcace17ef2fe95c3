#pragma once

// How much space the user could get back, by kind, and the one in-memory
// cache of it that the Storage page's card and the checkup share. Measuring
// walks several folders, so it runs off the interface thread, one
// computation at a time for every caller that asks meanwhile; each caller
// says how old a kept result may be. An invalidation (after a clean-up moved
// files) forgets the result and sends waiting callers to a new computation.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"

namespace ombrelith::ui {

struct Reclaimable {
  struct Backups {
    std::uint64_t bytes = 0;
    core::Date oldest;
    friend bool operator==(const Backups&, const Backups&) = default;
  };
  // An absent kind was not measured, which is not the same as 0.
  std::optional<std::uint64_t> messages;
  std::optional<Backups> backups;
  std::optional<std::uint64_t> downloads;
  std::optional<std::uint64_t> mail;
  std::optional<std::uint64_t> developer;
  std::optional<std::uint64_t> screenshots;
  std::optional<std::uint64_t> trash;
  friend bool operator==(const Reclaimable&, const Reclaimable&) = default;

  // Every kind but the Trash; absent kinds count 0.
  std::uint64_t total() const;
  // Measures the kinds one after another under the home folder. Blocking.
  static Reclaimable compute(const std::string& home, core::Date now);
};

class ReclaimableCache {
 public:
  using Compute = std::function<Reclaimable(core::Date now)>;
  using Runner = std::function<void(std::function<void()>)>;
  using Done = std::function<void(const Reclaimable&)>;

  // `runner` runs the computation off the interface thread; its answer must
  // come back to the interface thread (the cache posts it there itself).
  ReclaimableCache(Compute compute, Runner runner, std::function<core::Date()> clock);

  // The app's one cache, over the user's home folder.
  static ReclaimableCache& shared();

  // Answers the kept result while it is younger than `maxAge` seconds (a
  // result dated after `now`, from a clock set back, is stale); otherwise
  // joins the running computation or starts one.
  void load(core::Date now, double maxAge, Done done);
  void invalidate();

  std::uint64_t generation() const { return generation_; }
  bool isComputing() const { return inFlight_ != nullptr; }
  const std::optional<std::pair<core::Date, Reclaimable>>& cache() const { return cache_; }

 private:
  struct Waiter {
    core::Date now;
    double maxAge;
    std::uint64_t generation;
    Done done;
  };
  struct InFlight {
    std::vector<Waiter> waiters;
  };
  void finished(const std::shared_ptr<InFlight>& flight, const Reclaimable& result);

  Compute compute_;
  Runner runner_;
  std::function<core::Date()> clock_;
  std::optional<std::pair<core::Date, Reclaimable>> cache_;
  std::shared_ptr<InFlight> inFlight_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ombrelith::ui
