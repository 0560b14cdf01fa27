// The call stack on POSIX systems, through the unwinder that C++ exceptions use (<unwind.h>).
#include "call_stack.h"

#include <unwind.h>

namespace quorvel::os {
namespace {

struct Walk {
    std::vector<std::uintptr_t>* addresses;
    std::size_t frames_to_skip;
    std::size_t max_frames;
};

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* argument) {
    Walk& walk = *static_cast<Walk*>(argument);
    if (walk.frames_to_skip > 0) {
        --walk.frames_to_skip;
        return _URC_NO_REASON;
    }
    _Unwind_Ptr address = _Unwind_GetIP(context);
    if (address == 0 || walk.addresses->size() == walk.max_frames) {
        return _URC_END_OF_STACK;
    }
    walk.addresses->push_back(static_cast<std::uintptr_t>(address));
    return _URC_NO_REASON;
}

}  // namespace

std::vector<std::uintptr_t> CaptureCallStack(std::size_t max_frames) {
    std::vector<std::uintptr_t> addresses;
    // The walk starts in CaptureCallStack itself, at its call of the unwinder.
    Walk walk{&addresses, 1, max_frames};
    _Unwind_Backtrace(&VisitFrame, &walk);
    return addresses;
}

std::uintptr_t CallingFunctionStart(std::uintptr_t return_address) {
    if (return_address == 0) {
        return 0;
    }
    // A call that never returns can be its function's last instruction, so that the return
    // address is already the next function's first byte. One byte back lies inside the call;
    // GCC's unwinder steps back one more byte itself, which is still inside it, since a call
    // instruction takes at least two bytes.
    void* start = _Unwind_FindEnclosingFunction(reinterpret_cast<void*>(return_address - 1));
    return reinterpret_cast<std::uintptr_t>(start);
}

}  // namespace quorvel::os
