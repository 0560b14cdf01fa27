// A Windows pipe with one end in no-wait mode, as a parent may hand one over: that end refuses a
// read while the pipe is empty, or takes only what fits while it is full.
#pragma once

#include "runtime/os/windows_api.h"

namespace quorvel::testing {

enum class NoWaitEnd { Read, Write };

// An anonymous pipe of the given size (0: the system's choice); false when the system refuses.
inline bool CreateNoWaitPipe(HANDLE* read_end, HANDLE* write_end, DWORD size, NoWaitEnd which) {
    if (!CreatePipe(read_end, write_end, nullptr, size)) {
        return false;
    }
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    return SetNamedPipeHandleState(which == NoWaitEnd::Read ? *read_end : *write_end, &mode,
                                   nullptr, nullptr) != 0;
}

}  // namespace quorvel::testing
