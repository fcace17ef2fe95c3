// A child for bench/sampler_cost_compare's busy variant: it runs for a
// little CPU time once a second, at a phase of its own, until it is killed,
// so that every process's counters move between two passes.
//
//   bench_busy_child [MICROSECONDS]   (default 500)

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

std::int64_t nanoseconds(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t run = (argc > 1 ? std::atol(argv[1]) : 500) * 1000;
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Spread over the second by pid, so the children do not all wake at once.
  std::int64_t next = nanoseconds(now) + (::getpid() % 1000) * 1'000'000;
  for (;;) {
    const timespec wake{static_cast<time_t>(next / 1'000'000'000), static_cast<long>(next % 1'000'000'000)};
    ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    const std::int64_t until = nanoseconds(used) + run;
    volatile std::uint64_t sink = 0;
    do {
      sink = sink + 1;
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    } while (nanoseconds(used) < until);
    next += 1'000'000'000;
  }
}
