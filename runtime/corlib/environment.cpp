/*
 * Holds the single shutdown handler the runtime registers and runs it, when set, before the
 * operating-system layer ends the process.
 */
#include "environment.h"

#include "runtime/os/os.h"

namespace quorvel::corlib::Environment {
namespace {

void (*shutdown_handler)() = nullptr;

}  // namespace

void SetShutdownHandler(void (*handler)()) {
    shutdown_handler = handler;
}

void Exit(std::int32_t exit_code) {
    if (shutdown_handler != nullptr) {
        shutdown_handler();
    }
    os::ExitProcess(exit_code);
}

}  // namespace quorvel::corlib::Environment
