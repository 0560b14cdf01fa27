// System.Environment's process exit.
#pragma once

#include <cstdint>

namespace quorvel::corlib::Environment {

// The runtime registers how it is shut down before the process ends.
void SetShutdownHandler(void (*handler)());

// Shuts the runtime down and ends the process with the exit code. Every line written was already
// flushed, so no output is lost.
[[noreturn]] void Exit(std::int32_t exit_code);

}  // namespace quorvel::corlib::Environment
