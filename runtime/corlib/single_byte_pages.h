// The upper halves (bytes 0x80 to 0xFF) of the single-byte console code pages. Their lower
// halves are ASCII.
#pragma once

#include <array>

namespace quorvel::corlib {

using UpperHalf = std::array<char16_t, 128>;

extern const UpperHalf kCp437UpperHalf;
extern const UpperHalf kCp850UpperHalf;
extern const UpperHalf kCp1252UpperHalf;

}  // namespace quorvel::corlib
