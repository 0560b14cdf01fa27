// splitmix64, the builder's generator of the literals it makes: small, and the same sequence on
// every compiler and standard library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::builder {

class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15u;
        std::uint64_t mixed = state_;
        mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
        mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
        return mixed ^ (mixed >> 31);
    }

    // In [0, bound); the bias of the modulo is of no account for the small bounds used.
    std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

  private:
    std::uint64_t state_;
};

}  // namespace quorvel::builder
