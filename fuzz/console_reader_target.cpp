// The console reader over any input, in any encoding of the console's table, cut into reads in
// many ways. The cuts must not show in what it hands out.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "fuzz/property.h"
#include "runtime/corlib/console_handles.h"
#include "runtime/corlib/console_reader.h"
#include "runtime/corlib/encoding.h"

namespace quorvel::fuzz {
namespace {

constexpr const char* kTarget = "console_reader";

// The code pages a console can report; the selector byte past them picks the default encoding.
constexpr std::array<std::uint32_t, 10> kCodePages = {65001, 1200,  1201, 12000, 12001,
                                                      20127, 28591, 437,  850,   1252};

corlib::Encoding PickEncoding(std::uint8_t selector) {
    const std::size_t pick = selector % (kCodePages.size() + 1);
    if (pick == kCodePages.size()) {
        return corlib::DefaultEncoding();
    }
    const std::optional<corlib::Encoding> encoding = corlib::EncodingForCodePage(kCodePages[pick]);
    if (!encoding) {
        Fail(kTarget, "code page " + std::to_string(kCodePages[pick]) + " has no encoding");
    }
    return *encoding;
}

// Hands out the input one piece per read (a piece larger than the read buffer is split), then
// the end of input. Like testing::ScriptedInput, but without a copy of each piece: one byte per
// read would otherwise cost an allocation per byte.
class PieceInput final : public corlib::InputHandle {
  public:
    PieceInput(std::span<const std::uint8_t> input, std::span<const std::size_t> piece_sizes)
        : input_(input), piece_sizes_(piece_sizes) {}

    os::ReadResult Read(std::span<std::uint8_t> buffer) override {
        if (next_piece_ == piece_sizes_.size()) {
            return {os::ReadStatus::EndOfInput, 0};
        }
        const std::size_t n = std::min(buffer.size(), piece_sizes_[next_piece_] - taken_);
        std::copy_n(input_.begin(), n, buffer.begin());
        input_ = input_.subspan(n);
        taken_ += n;
        if (taken_ == piece_sizes_[next_piece_]) {
            ++next_piece_;
            taken_ = 0;
        }
        return {os::ReadStatus::Data, n};
    }

  private:
    std::span<const std::uint8_t> input_;
    std::span<const std::size_t> piece_sizes_;
    std::size_t next_piece_ = 0;
    std::size_t taken_ = 0;  // of the next piece
};

// Piece sizes from 1 byte to a largest size that the selector picks (past the reader's buffer in
// some patterns), in an order that the selector seeds.
std::vector<std::size_t> Cut(std::size_t input_size, std::uint8_t selector) {
    constexpr std::array<std::size_t, 8> kLargest = {1, 2, 3, 4, 7, 64, 1024, 3000};
    const std::size_t largest = kLargest[selector % kLargest.size()];
    std::uint32_t state = 0x9E3779B9u ^ (selector / kLargest.size());
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0; at < input_size;) {
        state = state * 1664525u + 1013904223u;
        sizes.push_back(std::min(1 + (state >> 8) % largest, input_size - at));
        at += sizes.back();
    }
    return sizes;
}

// Every code unit until the end of input. No input makes more than two units of a byte, and the
// end adds at most two, so a reader that goes on past that bound would never end.
std::u16string ReadAll(std::span<const std::uint8_t> bytes, std::span<const std::size_t> pieces,
                       corlib::Encoding encoding, const char* how) {
    PieceInput input(bytes, pieces);
    corlib::ConsoleReader reader(input, encoding);
    const std::size_t most = 4 * bytes.size() + 8;
    std::u16string units;
    for (std::int32_t unit = reader.Read(); unit != -1; unit = reader.Read()) {
        if (unit < 0 || unit > 0xFFFF) {
            Fail(kTarget,
                 std::string("read ") + how + ": " + std::to_string(unit) + " is not a code unit");
        }
        if (units.size() == most) {
            Fail(kTarget, std::string("read ") + how + ": more than " + std::to_string(most) +
                              " units from " + std::to_string(bytes.size()) + " bytes");
        }
        units.push_back(static_cast<char16_t>(unit));
    }
    if (reader.Read() != -1) {
        Fail(kTarget, std::string("read ") + how + ": input goes on after its end");
    }
    return units;
}

std::string Describe(const std::u16string& units) {
    std::string text;
    for (char16_t unit : units) {
        text += ' ' + std::to_string(static_cast<unsigned>(unit));
    }
    return text;
}

}  // namespace

void FuzzConsoleReader(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return;
    }
    const corlib::Encoding encoding = PickEncoding(data[0]);
    const std::span<const std::uint8_t> input(data + 2, size - 2);

    std::vector<std::size_t> one_piece;
    if (!input.empty()) {
        one_piece.push_back(input.size());  // a read hands out at least one byte
    }
    const std::u16string whole = ReadAll(input, one_piece, encoding, "in one piece");
    const std::vector<std::size_t> bytewise(input.size(), 1);
    const std::u16string one_by_one = ReadAll(input, bytewise, encoding, "one byte at a time");
    const std::u16string cut =
        ReadAll(input, Cut(input.size(), data[1]), encoding, "in cut pieces");

    if (one_by_one != whole) {
        Fail(kTarget, "one byte at a time gives" + Describe(one_by_one) + " where one piece gives" +
                          Describe(whole));
    }
    if (cut != whole) {
        Fail(kTarget,
             "cut pieces give" + Describe(cut) + " where one piece gives" + Describe(whole));
    }
}

}  // namespace quorvel::fuzz
