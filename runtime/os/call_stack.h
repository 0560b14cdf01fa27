// The current thread's call stack as the system's unwinder sees it: one implementation for POSIX
// systems (call_stack-posix.cpp) and one for Windows (call_stack-win32.cpp). Like the rest of the
// operating-system layer, nothing above it includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::os {

// The return addresses of the calling thread's frames, innermost first: the first is where
// CaptureCallStack returns to in its caller, the next where that caller returns to, and so on to
// the outermost frame the unwinder can walk, at most max_frames of them. Walks the unwind tables
// the compiler made for exceptions, so it needs no frame pointers.
std::vector<std::uintptr_t> CaptureCallStack(std::size_t max_frames);

// The start of the function that holds the call returning to return_address, as the unwind tables
// tell it; 0 when they know of no function there. A separated part of a function (code the
// compiler moved out of line) counts as a function of its own.
std::uintptr_t CallingFunctionStart(std::uintptr_t return_address);

}  // namespace quorvel::os
