// Text encodings of the console: which code page means which encoding, the decoders that turn
// standard input's bytes into UTF-16 code units, and the encoders for standard output.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::corlib {

enum class EncodingKind {
    Utf8,
    Utf16LittleEndian,
    Utf16BigEndian,
    Utf32LittleEndian,
    Utf32BigEndian,
    Ascii,
    Latin1,
    Cp437,
    Cp850,
    Cp1252,
};

struct Encoding {
    EncodingKind kind;
    bool has_preamble;  // the default encoding is UTF-8 without one

    // The bytes that mark the start of text in this encoding, or none.
    std::span<const std::uint8_t> Preamble() const;

    bool operator==(const Encoding&) const = default;
};

// The encoding of a console code page; none for 0 and every page outside the table.
std::optional<Encoding> EncodingForCodePage(std::uint32_t code_page);

// The class library's default encoding: UTF-8 without a preamble.
Encoding DefaultEncoding();

// The byte-order marks that choose the decoding at the start of input, longest first where
// one begins with another.
struct ByteOrderMark {
    std::span<const std::uint8_t> bytes;
    EncodingKind kind;
};
std::span<const ByteOrderMark> ByteOrderMarks();

inline constexpr char16_t kReplacementCharacter = 0xFFFD;

// Turns bytes into UTF-16 code units. Bytes may arrive in pieces of any size: a character whose
// bytes straddle two pieces decodes as if it came whole. A code unit comes out as soon as the
// bytes of its character are all in. Invalid input becomes U+FFFD.
class Decoder {
  public:
    explicit Decoder(EncodingKind kind) : kind_(kind) {}

    // Appends every code unit that the bytes complete; an unfinished character waits inside.
    void Decode(std::span<const std::uint8_t> bytes, std::u16string& out);

    // The input has ended: an unfinished character becomes U+FFFD.
    void Finish(std::u16string& out);

  private:
    void DecodeByte(std::uint8_t byte, std::u16string& out);
    void DecodeUtf8(std::uint8_t byte, std::u16string& out);
    void DecodeUtf16(std::uint8_t byte, std::u16string& out);
    void DecodeUtf32(std::uint8_t byte, std::u16string& out);

    EncodingKind kind_;
    // A character in progress: its bytes so far (UTF-16 and UTF-32) or its bits (UTF-8).
    std::uint32_t pending_ = 0;
    int pending_bytes_ = 0;
    // UTF-8: continuation bytes still needed and the range the next one must lie in.
    int utf8_needed_ = 0;
    std::uint8_t utf8_low_ = 0x80;
    std::uint8_t utf8_high_ = 0xBF;
    // UTF-16: a high surrogate waiting for its low half.
    char16_t high_surrogate_ = 0;
};

// Appends the encoded bytes of the code units. Unpaired surrogates become U+FFFD in the Unicode
// encodings; characters that a single-byte page lacks become '?'.
void Encode(EncodingKind kind, std::u16string_view text, std::string& out);

}  // namespace quorvel::corlib
