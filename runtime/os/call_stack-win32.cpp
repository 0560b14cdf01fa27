// The call stack on Windows, through the function table that x64 code carries for unwinding.
#include "call_stack.h"

#include "windows_api.h"

namespace quorvel::os {

std::vector<std::uintptr_t> CaptureCallStack(std::size_t max_frames) {
    std::vector<void*> frames(max_frames);
    // Skips the frame of CaptureCallStack itself.
    USHORT count =
        RtlCaptureStackBackTrace(1, static_cast<DWORD>(max_frames), frames.data(), nullptr);
    std::vector<std::uintptr_t> addresses;
    addresses.reserve(count);
    for (USHORT i = 0; i < count; ++i) {
        addresses.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
    }
    return addresses;
}

std::uintptr_t CallingFunctionStart(std::uintptr_t return_address) {
    if (return_address == 0) {
        return 0;
    }
    // A call that never returns can be its function's last instruction, so that the return
    // address is already the next function's first byte; one byte back lies inside the call.
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(return_address - 1, &image_base, nullptr);
    return function != nullptr ? static_cast<std::uintptr_t>(image_base + function->BeginAddress)
                               : 0;
}

}  // namespace quorvel::os
