// A plain restatement of what quorvel does once it has started, for comparing the real program
// against. It knows nothing of the runtime, the metadata file or the stage code: only the two
// texts, the length of every marker literal and the code units standard input yields.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel::testing::model {

inline constexpr int kStages = 35;  // stage 00 (the entry gate) and stages 01 to 34
inline constexpr int kCodes = 256;
inline constexpr std::size_t kOpenLength = 10;  // a gate whose marker has this length lets through

// marker_lengths[stage][code]: the length, in UTF-16 code units, of the marker of GateNN_XX.
using MarkerLengths = std::array<std::array<std::size_t, kCodes>, kStages>;

struct Table {
    std::u16string opening;
    std::u16string verdict;
    MarkerLengths marker_lengths{};
};

struct Outcome {
    std::string output;  // the bytes on standard output
    int exit_code = 0;
};

// What a run with a started program gives for `input`: the UTF-16 code units the program would
// read one by one, after which every read gives end of input.
Outcome ExpectedRun(const Table& table, std::u16string_view input);

}  // namespace quorvel::testing::model
