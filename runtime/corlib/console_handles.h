// The handles under the console's reader and writer. The console uses the process's standard
// handles; tests put handles of their own in their place.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/os/os.h"

namespace quorvel::corlib {

class InputHandle {
  public:
    virtual ~InputHandle() = default;
    virtual os::ReadResult Read(std::span<std::uint8_t> buffer) = 0;
};

class OutputHandle {
  public:
    virtual ~OutputHandle() = default;
    // Writes all bytes straight to the handle; nothing is held back.
    virtual os::WriteResult Write(std::span<const std::uint8_t> bytes) = 0;
    virtual bool IsFilePastStart() = 0;
};

class StandardInputHandle final : public InputHandle {
  public:
    os::ReadResult Read(std::span<std::uint8_t> buffer) override {
        return os::Read(os::StandardStream::Input, buffer);
    }
};

class StandardOutputHandle final : public OutputHandle {
  public:
    os::WriteResult Write(std::span<const std::uint8_t> bytes) override {
        return os::WriteAll(os::StandardStream::Output, bytes);
    }
    bool IsFilePastStart() override { return os::IsFilePastStart(os::StandardStream::Output); }
};

}  // namespace quorvel::corlib
