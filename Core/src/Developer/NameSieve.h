#pragma once

// A quick test that a name is none of a fixed set of names, for rules asked
// of every process at every snapshot: a name whose first byte and length no
// name of the set shares is none of them, told by one look. A name it lets
// through still needs the exact test.

#include <array>
#include <cstdint>
#include <string_view>

namespace ombrelith::core {

class NameSieve {
 public:
  template <class Names>
  explicit NameSieve(const Names& names) {
    for (std::string_view name : names)
      if (!name.empty() && name.size() < 64) lengths_[static_cast<unsigned char>(name.front())] |= 1ULL << name.size();
  }

  bool mayHold(std::string_view name) const {
    return !name.empty() && name.size() < 64 &&
           ((lengths_[static_cast<unsigned char>(name.front())] >> name.size()) & 1U) != 0;
  }

 private:
  std::array<std::uint64_t, 256> lengths_{};  // per first byte, a bit per length
};

}  // namespace ombrelith::core
