// A stand-in for the platform layer, for running the program's chain inside the test process: it
// hands out chosen character codes, counts the reads, keeps the lines written, and turns the
// process exit into an exception the test can catch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::testing::fake_platform {

struct Terminated {
    std::int32_t exit_code;
};

// The codes ConsoleReadChar hands out, in order; -1 once they are used up.
void SetInput(std::vector<std::int32_t> codes);
int Reads();
const std::vector<std::u16string>& LinesWritten();

}  // namespace quorvel::testing::fake_platform
