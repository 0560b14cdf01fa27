// The console's standard input reader: a 1,024-byte buffer over the input handle and a decoder,
// handing out one UTF-16 code unit at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "console_handles.h"
#include "encoding.h"

namespace quorvel::corlib {

class ConsoleReader {
  public:
    static constexpr std::size_t kBufferSize = 1024;

    ConsoleReader(InputHandle& handle, Encoding encoding);

    // The next code unit, 0 to 65535, or -1 at the end of input, on a broken pipe and after a
    // failed read. Nothing is translated or dropped.
    std::int32_t Read();

  private:
    void Fill();
    std::span<const std::uint8_t> TakeStartOfInput(std::span<const std::uint8_t> bytes);
    void DecideStartOfInput(bool input_ended);

    InputHandle& handle_;
    Encoding encoding_;
    Decoder decoder_;
    // At the start of input, bytes that may still turn out to be a byte-order mark.
    bool at_start_ = true;
    std::array<std::uint8_t, 4> start_{};
    std::size_t start_size_ = 0;
    std::array<std::uint8_t, kBufferSize> buffer_{};
    std::u16string units_;
    std::size_t next_unit_ = 0;
};

}  // namespace quorvel::corlib
