#include "console_reader.h"

#include <algorithm>

namespace quorvel::corlib {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

ConsoleReader::ConsoleReader(InputHandle& handle, Encoding encoding)
    : handle_(handle), encoding_(encoding), decoder_(encoding.kind) {}

std::int32_t ConsoleReader::Read() {
    if (next_unit_ == units_.size()) {
        Fill();
        if (units_.empty()) {
            return -1;
        }
    }
    return units_[next_unit_++];
}

// Reads until at least one code unit comes out or the input ends.
void ConsoleReader::Fill() {
    units_.clear();
    next_unit_ = 0;
    while (units_.empty()) {
        os::ReadResult result = handle_.Read(buffer_);
        if (result.status != os::ReadStatus::Data) {
            if (at_start_) {
                DecideStartOfInput(true);
            }
            decoder_.Finish(units_);
            return;
        }
        std::span<const std::uint8_t> bytes(buffer_.data(), result.bytes);
        if (at_start_) {
            bytes = TakeStartOfInput(bytes);
        }
        decoder_.Decode(bytes, units_);
    }
}

// Takes bytes into the start of input one at a time until it is known whether they begin with
// a byte-order mark; returns the bytes that come after.
std::span<const std::uint8_t> ConsoleReader::TakeStartOfInput(std::span<const std::uint8_t> bytes) {
    while (at_start_ && !bytes.empty()) {
        start_[start_size_++] = bytes.front();
        bytes = bytes.subspan(1);
        DecideStartOfInput(false);
    }
    return bytes;
}

// The input encoding's own preamble is skipped; otherwise a byte-order mark chooses the decoding
// and is skipped. Nothing is decided while the bytes so far could still be the start of either.
void ConsoleReader::DecideStartOfInput(bool input_ended) {
    std::span<const std::uint8_t> start(start_.data(), start_size_);
    std::size_t skip = 0;
    EncodingKind kind = encoding_.kind;
    std::span<const std::uint8_t> preamble = encoding_.Preamble();
    bool decided = false;
    if (!preamble.empty()) {
        if (StartsWith(start, preamble)) {
            skip = preamble.size();
            decided = true;
        } else if (!input_ended && StartsWith(preamble, start)) {
            return;
        }
    }
    if (!decided) {
        for (const ByteOrderMark& mark : ByteOrderMarks()) {
            if (!input_ended && start.size() < mark.bytes.size() && StartsWith(mark.bytes, start)) {
                return;
            }
        }
        for (const ByteOrderMark& mark : ByteOrderMarks()) {
            if (StartsWith(start, mark.bytes)) {
                skip = mark.bytes.size();
                kind = mark.kind;
                break;
            }
        }
    }
    at_start_ = false;
    decoder_ = Decoder(kind);
    decoder_.Decode(start.subspan(skip), units_);
}

}  // namespace quorvel::corlib
