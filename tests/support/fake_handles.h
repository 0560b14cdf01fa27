// Handles for in-process tests of the console: input handed out in chosen pieces, output caught
// in memory.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "runtime/corlib/console_handles.h"

namespace quorvel::testing {

using Bytes = std::vector<std::uint8_t>;

// Hands out its pieces one read at a time (a piece larger than the read buffer is split), then
// the given final status on every further read.
class ScriptedInput final : public corlib::InputHandle {
  public:
    explicit ScriptedInput(std::vector<Bytes> pieces,
                           os::ReadStatus final_status = os::ReadStatus::EndOfInput)
        : pieces_(pieces.begin(), pieces.end()), final_status_(final_status) {}

    os::ReadResult Read(std::span<std::uint8_t> buffer) override {
        ++reads_;
        if (pieces_.empty()) {
            return {final_status_, 0};
        }
        Bytes& piece = pieces_.front();
        std::size_t n = std::min(buffer.size(), piece.size());
        std::copy_n(piece.begin(), n, buffer.begin());
        piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
        if (piece.empty()) {
            pieces_.pop_front();
        }
        return {os::ReadStatus::Data, n};
    }

    int Reads() const { return reads_; }

  private:
    std::deque<Bytes> pieces_;
    os::ReadStatus final_status_;
    int reads_ = 0;
};

class CapturedOutput final : public corlib::OutputHandle {
  public:
    explicit CapturedOutput(bool past_start = false, bool fail = false)
        : past_start_(past_start), fail_(fail) {}

    os::WriteResult Write(std::span<const std::uint8_t> bytes) override {
        if (fail_) {
            return {false, "Broken pipe"};
        }
        written_.insert(written_.end(), bytes.begin(), bytes.end());
        ++writes_;
        return {true, {}};
    }
    bool IsFilePastStart() override { return past_start_; }

    const Bytes& Written() const { return written_; }
    int Writes() const { return writes_; }

  private:
    bool past_start_;
    bool fail_;
    Bytes written_;
    int writes_ = 0;
};

}  // namespace quorvel::testing
