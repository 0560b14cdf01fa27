#include "environment.h"

#include "runtime/os/os.h"

namespace quorvel::corlib::Environment {
namespace {

void (*shutdown_handler)() = nullptr;
std::int32_t stored_exit_code = 0;

}  // namespace

void SetShutdownHandler(void (*handler)()) {
    shutdown_handler = handler;
}

void Exit(std::int32_t exit_code) {
    stored_exit_code = exit_code;
    if (shutdown_handler != nullptr) {
        shutdown_handler();
    }
    os::ExitProcess(stored_exit_code);
}

std::int32_t ExitCode() {
    return stored_exit_code;
}

}  // namespace quorvel::corlib::Environment
