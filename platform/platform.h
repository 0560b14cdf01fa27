// The thin layer through which the program's stages reach the console, the process and the
// class library's out-of-range failure. Nothing else of the platform is visible to them.
#pragma once

#include <cstdint>

#include "runtime/corlib/exception.h"
#include "runtime/corlib/managed_string.h"

namespace quorvel::platform {

// The next UTF-16 code unit of standard input, 0 to 65535, or -1 at the end of input and after a
// failed read.
std::int32_t ConsoleReadChar();

// Writes the text and a line end to standard output and flushes; a failed write raises the class
// library's IOException.
void ConsoleWriteLine(const corlib::String* text);

// Sets the exit code, shuts the runtime down and ends the process.
[[noreturn]] void TerminateWithCode(std::int32_t exit_code);

// The class library's argument-out-of-range failure, with its default message.
inline corlib::ArgumentOutOfRangeException ArgumentOutOfRangeFailure() {
    return {};
}

// Raises a failure with the given managed method as the one that raised it, recording the call
// stack from there.
template <typename Failure>
[[noreturn]] void Raise(Failure failure, const char* raising_method) {
    failure.SetRaisingMethod(raising_method);
    failure.RecordCallStack();
    throw failure;
}

}  // namespace quorvel::platform
