/*
 * Forwards each platform call straight to the class library's console or environment function,
 * adding no checks or state.
 */
#include "platform.h"

#include "runtime/corlib/console.h"
#include "runtime/corlib/environment.h"

namespace quorvel::platform {

std::int32_t ConsoleReadChar() {
    return corlib::Console::Read();
}

void ConsoleWriteLine(const corlib::String* text) {
    corlib::Console::WriteLine(text);
}

void TerminateWithCode(std::int32_t exit_code) {
    corlib::Environment::Exit(exit_code);
}

}  // namespace quorvel::platform
