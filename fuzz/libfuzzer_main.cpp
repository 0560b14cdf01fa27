// The libFuzzer entry point of one fuzz target; the build names the target in
// QUORVEL_FUZZ_TARGET.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QUORVEL_FUZZ_TARGET(data, size);
    return 0;
}
