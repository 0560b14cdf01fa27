/*
 * Records an exception's call stack, keeping at most kMaxRecordedFrames innermost frames.
 */
#include "exception.h"

#include "runtime/os/call_stack.h"

namespace quorvel::corlib {

void Exception::RecordCallStack() {
    call_stack_ = os::CaptureCallStack(kMaxRecordedFrames);
}

}  // namespace quorvel::corlib
