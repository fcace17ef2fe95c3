// Replays fuzz corpora through a target without libFuzzer:
//   fuzz_replay <target> <folder or file>...
// passes every file of every folder (or file) named, in name order, to the
// target's entry once. The normal test build uses it so that every seed, and
// every input that ever crashed a target, is checked on each landing with the
// normal compiler and its sanitizers.
//
// Under the address sanitizer it also counts each input's allocations and
// frees, on every thread, as libFuzzer does: an input that leaves more
// allocated than it freed, run a second time (so that what is made once is
// not counted), makes libFuzzer check it for leaks, and after a thousand such
// inputs that hold no leak it stops checking for leaks at all. The replay
// fails on such an input, so that a target keeps them balanced.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ReplayTargets.inc"

#if defined(__SANITIZE_ADDRESS__)
#define OMBRELITH_REPLAY_COUNTS_MALLOCS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBRELITH_REPLAY_COUNTS_MALLOCS 1
#endif
#endif

#ifdef OMBRELITH_REPLAY_COUNTS_MALLOCS
#include <atomic>

// The sanitizer runtime's (sanitizer/allocator_interface.h, which not every
// compiler installs).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> mallocs{0}, frees{0};
void onMalloc(const volatile void*, std::size_t) {
  if (counting.load(std::memory_order_relaxed)) mallocs.fetch_add(1, std::memory_order_relaxed);
}
void onFree(const volatile void*) {
  if (counting.load(std::memory_order_relaxed)) frees.fetch_add(1, std::memory_order_relaxed);
}

// Whether a run of the input left more allocated than it freed.
template <typename Run>
bool keepsMemory(Run run) {
  mallocs = 0;
  frees = 0;
  counting = true;
  run();
  counting = false;
  return mallocs.load() > frees.load();
}
}  // namespace
#endif

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <target> <folder or file>...\n", argv[0]);
    return 2;
  }
  const std::string_view wanted = argv[1];
  const auto target = std::find_if(std::begin(replayTargets), std::end(replayTargets),
                                   [&](const ReplayTarget& t) { return wanted == t.name; });
  if (target == std::end(replayTargets)) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    const fs::path given(argv[i]);
    std::error_code error;
    if (fs::is_directory(given, error)) {
      for (const auto& entry : fs::directory_iterator(given, error))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else if (fs::is_regular_file(given, error)) {
      inputs.push_back(given);
    }
    if (error) {
      std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
  }
  std::sort(inputs.begin(), inputs.end());
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 1;
  }
#ifdef OMBRELITH_REPLAY_COUNTS_MALLOCS
  __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
  std::size_t unbalanced = 0;
#endif
  for (const auto& input : inputs) {
    std::ifstream file(input, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    if (!file.good() && !file.eof()) {
      std::fprintf(stderr, "%s: unreadable\n", input.c_str());
      return 1;
    }
    // A copy of exactly the input's size, so reads past its end are caught.
    std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
#ifdef OMBRELITH_REPLAY_COUNTS_MALLOCS
    const auto run = [&] { target->entry(data.data(), data.size()); };
    if (keepsMemory(run) && keepsMemory(run)) {
      std::fprintf(stderr, "%s: allocates more than it frees, run after run (%zu allocations, %zu frees)\n",
                   input.c_str(), mallocs.load(), frees.load());
      ++unbalanced;
    }
#else
    target->entry(data.data(), data.size());
#endif
  }
#ifdef OMBRELITH_REPLAY_COUNTS_MALLOCS
  if (unbalanced > 0) {
    std::fprintf(stderr, "%zu of %zu inputs keep memory from one run to the next\n", unbalanced, inputs.size());
    return 1;
  }
#endif
  std::printf("replayed %zu inputs\n", inputs.size());
  return 0;
}
