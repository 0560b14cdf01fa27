// System.Environment's process exit.
#pragma once

#include <cstdint>

namespace quorvel::corlib::Environment {

// The runtime registers how it is shut down before the process ends.
void SetShutdownHandler(void (*handler)());

// Stores the exit code, shuts the runtime down and ends the process with the code. Every line
// written was already flushed, so no output is lost.
[[noreturn]] void Exit(std::int32_t exit_code);

// The exit code stored by Exit; 0 before.
std::int32_t ExitCode();

}  // namespace quorvel::corlib::Environment
