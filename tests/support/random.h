// Drawing at random for the tests, seeded and repeatable, on the builder's own generator.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/metadata_builder/split_mix64.h"

namespace quorvel::testing {

class Random {
  public:
    explicit Random(std::uint64_t seed) : generator_(seed) {}

    std::uint64_t Next() { return generator_.Next(); }
    // In [0, n).
    std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(generator_.Below(n)); }
    // In [low, high].
    int Between(int low, int high) {
        return low + static_cast<int>(Below(static_cast<std::uint32_t>(high - low + 1)));
    }
    bool Percent(std::uint32_t chance) { return Below(100) < chance; }
    template <typename T>
    const T& Pick(const std::vector<T>& items) {
        return items[Below(static_cast<std::uint32_t>(items.size()))];
    }

  private:
    builder::SplitMix64 generator_;
};

}  // namespace quorvel::testing
