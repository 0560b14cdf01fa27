/*
 * Converts between bytes and UTF-16 code units for the console's encodings: the Unicode forms with
 * their byte-order marks, ASCII, Latin-1 and three code pages whose upper halves come from lookup
 * tables. Decoder is a byte-at-a-time state machine whose partial sequence carries across Decode
 * calls until Finish flushes it as a replacement character. Encode walks code points and writes
 * '?' where a single-byte encoding lacks the character. For the Unicode forms, unpaired surrogates
 * and ill-formed input become the replacement character in both directions.
 */
#include "encoding.h"

#include <array>

#include "single_byte_pages.h"

namespace quorvel::corlib {
namespace {

// Preamble returns these same arrays, so a Unicode encoding's preamble and its byte-order mark are
// the same bytes.
constexpr std::array<std::uint8_t, 3> kUtf8Mark = {0xEF, 0xBB, 0xBF};
constexpr std::array<std::uint8_t, 2> kUtf16LittleEndianMark = {0xFF, 0xFE};
constexpr std::array<std::uint8_t, 2> kUtf16BigEndianMark = {0xFE, 0xFF};
constexpr std::array<std::uint8_t, 4> kUtf32LittleEndianMark = {0xFF, 0xFE, 0x00, 0x00};
constexpr std::array<std::uint8_t, 4> kUtf32BigEndianMark = {0x00, 0x00, 0xFE, 0xFF};

// UTF-32 little-endian comes before UTF-16 little-endian: its mark begins with the other's.
const std::array<ByteOrderMark, 5> kByteOrderMarks = {{
    {kUtf8Mark, EncodingKind::Utf8},
    {kUtf32LittleEndianMark, EncodingKind::Utf32LittleEndian},
    {kUtf16LittleEndianMark, EncodingKind::Utf16LittleEndian},
    {kUtf16BigEndianMark, EncodingKind::Utf16BigEndian},
    {kUtf32BigEndianMark, EncodingKind::Utf32BigEndian},
}};

// These take 32-bit values so that whole code points can be tested too, as DecodeUtf32 and Encode
// do.
bool IsHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 & 0x3FF =
// 0x200 gives 0xDC00 + 0x200 = 0xDE00. Every caller passes at most 0x10FFFF.
void AppendCodePoint(std::uint32_t code_point, std::u16string& out) {
    if (code_point < 0x10000) {
        out.push_back(static_cast<char16_t>(code_point));
        return;
    }
    code_point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
}

// Only the three table-backed code pages have an upper half. nullptr sends SingleByteFor to '?',
// and DecodeByte looks up the table only for those three kinds.
const UpperHalf* UpperHalfOf(EncodingKind kind) {
    switch (kind) {
        case EncodingKind::Cp437:
            return &kCp437UpperHalf;
        case EncodingKind::Cp850:
            return &kCp850UpperHalf;
        case EncodingKind::Cp1252:
            return &kCp1252UpperHalf;
        default:
            return nullptr;
    }
}

// Walks the text by code point: a well-formed surrogate pair is one code point, an unpaired
// surrogate is passed on as it is for the encoder to replace.
template <typename Visit>
void ForEachCodePoint(std::u16string_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t unit = text[i];
        // Example: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A high
        // surrogate at the end of the text fails the i + 1 test and is visited alone.
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            visit(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else {
            visit(unit);
        }
    }
}

// The byte count follows the size of the code point: below 0x80 one, below 0x800 two, below
// 0x10000 three, else four. Example: U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::uint32_t code_point, std::string& out) {
    auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
}

// Writes the low width bytes of value, most significant first when big_endian. Example: 0x20AC at
// width 2 gives 0xAC 0x20 little-endian and 0x20 0xAC big-endian.
void AppendUnit(std::uint32_t value, int width, bool big_endian, std::string& out) {
    for (int i = 0; i < width; ++i) {
        int shift = big_endian ? 8 * (width - 1 - i) : 8 * i;
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// ASCII passes through for every kind, and Latin-1 maps 0x80 to 0xFF onto itself. A code page is
// searched in its table, where index i stands for byte 0x80 + i, and the first match wins.
// Anything else, ASCII's upper half included, becomes '?'.
char SingleByteFor(EncodingKind kind, std::uint32_t code_point) {
    if (code_point < 0x80) {
        return static_cast<char>(code_point);
    }
    if (kind == EncodingKind::Latin1 && code_point <= 0xFF) {
        return static_cast<char>(code_point);
    }
    if (const UpperHalf* upper = UpperHalfOf(kind)) {
        for (std::size_t i = 0; i < upper->size(); ++i) {
            if ((*upper)[i] == code_point) {
                return static_cast<char>(0x80 + i);
            }
        }
    }
    return '?';
}

}  // namespace

// Empty unless has_preamble is set and the kind is a Unicode form. The default encoding has it
// off, so the UTF-8 fallback writes no mark, although the reader still recognises one on input.
std::span<const std::uint8_t> Encoding::Preamble() const {
    if (!has_preamble) {
        return {};
    }
    switch (kind) {
        case EncodingKind::Utf8:
            return kUtf8Mark;
        case EncodingKind::Utf16LittleEndian:
            return kUtf16LittleEndianMark;
        case EncodingKind::Utf16BigEndian:
            return kUtf16BigEndianMark;
        case EncodingKind::Utf32LittleEndian:
            return kUtf32LittleEndianMark;
        case EncodingKind::Utf32BigEndian:
            return kUtf32BigEndianMark;
        default:
            return {};
    }
}

// Unknown identifiers give nullopt, which ConsoleEncodings turns into the default for both
// directions. Only the five Unicode pages carry a preamble.
std::optional<Encoding> EncodingForCodePage(std::uint32_t code_page) {
    switch (code_page) {
        case 65001:
            return Encoding{EncodingKind::Utf8, true};
        case 1200:
            return Encoding{EncodingKind::Utf16LittleEndian, true};
        case 1201:
            return Encoding{EncodingKind::Utf16BigEndian, true};
        case 12000:
            return Encoding{EncodingKind::Utf32LittleEndian, true};
        case 12001:
            return Encoding{EncodingKind::Utf32BigEndian, true};
        case 20127:
            return Encoding{EncodingKind::Ascii, false};
        case 28591:
            return Encoding{EncodingKind::Latin1, false};
        case 437:
            return Encoding{EncodingKind::Cp437, false};
        case 850:
            return Encoding{EncodingKind::Cp850, false};
        case 1252:
            return Encoding{EncodingKind::Cp1252, false};
        default:
            return std::nullopt;
    }
}

Encoding DefaultEncoding() {
    return Encoding{EncodingKind::Utf8, false};
}

std::span<const ByteOrderMark> ByteOrderMarks() {
    return kByteOrderMarks;
}

// State persists between calls, so a character whose bytes are split across two reads still
// decodes whole.
void Decoder::Decode(std::span<const std::uint8_t> bytes, std::u16string& out) {
    for (std::uint8_t byte : bytes) {
        DecodeByte(byte, out);
    }
}

// The single-byte kinds keep no state. An ASCII byte of 0x80 or above becomes the replacement
// character, and a Latin-1 byte widens unchanged.
void Decoder::DecodeByte(std::uint8_t byte, std::u16string& out) {
    switch (kind_) {
        case EncodingKind::Utf8:
            DecodeUtf8(byte, out);
            return;
        case EncodingKind::Utf16LittleEndian:
        case EncodingKind::Utf16BigEndian:
            DecodeUtf16(byte, out);
            return;
        case EncodingKind::Utf32LittleEndian:
        case EncodingKind::Utf32BigEndian:
            DecodeUtf32(byte, out);
            return;
        case EncodingKind::Ascii:
            out.push_back(byte < 0x80 ? byte : kReplacementCharacter);
            return;
        case EncodingKind::Latin1:
            out.push_back(byte);
            return;
        case EncodingKind::Cp437:
        case EncodingKind::Cp850:
        case EncodingKind::Cp1252:
            out.push_back(byte < 0x80 ? byte : (*UpperHalfOf(kind_))[byte - 0x80]);
            return;
    }
}

// UTF-8 after the Unicode standard's practice: each maximal part of an ill-formed sequence
// becomes one U+FFFD, and the byte that broke a sequence starts anew.
void Decoder::DecodeUtf8(std::uint8_t byte, std::u16string& out) {
    // While a sequence is in progress, the byte must fall within utf8_low_ to utf8_high_. The lead
    // byte narrows that range for the first continuation byte only, and it is then reset to 0x80
    // to 0xBF.
    if (utf8_needed_ > 0) {
        if (byte >= utf8_low_ && byte <= utf8_high_) {
            pending_ = (pending_ << 6) | (byte & 0x3Fu);
            utf8_low_ = 0x80;
            utf8_high_ = 0xBF;
            if (--utf8_needed_ == 0) {
                AppendCodePoint(pending_, out);
            }
            return;
        }
        // A byte outside the range ends the sequence with one replacement, then falls through to
        // be read again as a new lead rather than dropped. Example: E2 41 gives the replacement,
        // then 'A'.
        utf8_needed_ = 0;
        out.push_back(kReplacementCharacter);
    }
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    // The bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence, so each reaches the final
    // branch and gives one replacement.
    if (byte < 0x80) {
        out.push_back(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        utf8_needed_ = 1;
        pending_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        utf8_needed_ = 2;
        pending_ = byte & 0x0Fu;
        if (byte == 0xE0) {
            utf8_low_ = 0xA0;  // no overlong forms
        } else if (byte == 0xED) {
            utf8_high_ = 0x9F;  // no surrogates
        }
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        utf8_needed_ = 3;
        pending_ = byte & 0x07u;
        if (byte == 0xF0) {
            utf8_low_ = 0x90;  // no overlong forms
        } else if (byte == 0xF4) {
            utf8_high_ = 0x8F;  // nothing past U+10FFFF
        }
    } else {
        out.push_back(kReplacementCharacter);
    }
}

// Two bytes make one unit. A high surrogate waits in high_surrogate_, where 0 means none, for a
// low partner. If any other unit follows, the lone high surrogate becomes a replacement and the
// new unit is handled on its own. A lone low surrogate also becomes a replacement.
void Decoder::DecodeUtf16(std::uint8_t byte, std::u16string& out) {
    bool big_endian = kind_ == EncodingKind::Utf16BigEndian;
    if (pending_bytes_ == 0) {
        pending_ = byte;
        pending_bytes_ = 1;
        return;
    }
    std::uint32_t unit = big_endian ? (pending_ << 8) | byte : pending_ | (byte << 8u);
    pending_bytes_ = 0;
    if (high_surrogate_ != 0) {
        if (IsLowSurrogate(unit)) {
            out.push_back(high_surrogate_);
            out.push_back(static_cast<char16_t>(unit));
            high_surrogate_ = 0;
            return;
        }
        out.push_back(kReplacementCharacter);
        high_surrogate_ = 0;
    }
    if (IsHighSurrogate(unit)) {
        high_surrogate_ = static_cast<char16_t>(unit);
    } else if (IsLowSurrogate(unit)) {
        out.push_back(kReplacementCharacter);
    } else {
        out.push_back(static_cast<char16_t>(unit));
    }
}

// Gathers four bytes in pending_; little-endian bytes are shifted in by their position. Example:
// 00 F6 01 00 little-endian gives 0x1F600, appended as a surrogate pair. Values past 0x10FFFF or
// in the surrogate range give one replacement each.
void Decoder::DecodeUtf32(std::uint8_t byte, std::u16string& out) {
    bool big_endian = kind_ == EncodingKind::Utf32BigEndian;
    pending_ = big_endian ? (pending_ << 8) | byte
                          : pending_ | (static_cast<std::uint32_t>(byte) << (8 * pending_bytes_));
    if (++pending_bytes_ < 4) {
        return;
    }
    std::uint32_t code_point = pending_;
    pending_ = 0;
    pending_bytes_ = 0;
    if (code_point > 0x10FFFF || IsHighSurrogate(code_point) || IsLowSurrogate(code_point)) {
        out.push_back(kReplacementCharacter);
    } else {
        AppendCodePoint(code_point, out);
    }
}

// Called at end of input. A cut-off UTF-8 sequence or a waiting high surrogate gives one
// replacement, and leftover UTF-16 or UTF-32 bytes give another, so UTF-16 can yield two. All
// state is then reset.
void Decoder::Finish(std::u16string& out) {
    if (utf8_needed_ > 0 || high_surrogate_ != 0) {
        out.push_back(kReplacementCharacter);
    }
    if (pending_bytes_ > 0) {
        out.push_back(kReplacementCharacter);
    }
    pending_ = 0;
    pending_bytes_ = 0;
    utf8_needed_ = 0;
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    high_surrogate_ = 0;
}

// Appends to out without clearing it, so that ConsoleWriter can build the preamble, the text and
// the line end in one buffer. Example: U+20AC in UTF-16 big-endian appends 0x20 0xAC.
void Encode(EncodingKind kind, std::u16string_view text, std::string& out) {
    ForEachCodePoint(text, [kind, &out](std::uint32_t code_point) {
        bool unpaired = IsHighSurrogate(code_point) || IsLowSurrogate(code_point);
        switch (kind) {
            case EncodingKind::Utf8:
                AppendUtf8(unpaired ? kReplacementCharacter : code_point, out);
                return;
            case EncodingKind::Utf16LittleEndian:
            case EncodingKind::Utf16BigEndian: {
                bool big_endian = kind == EncodingKind::Utf16BigEndian;
                // Built per code point, so that a supplementary character yields both of its units
                // in order.
                std::u16string units;
                AppendCodePoint(unpaired ? kReplacementCharacter : code_point, units);
                for (char16_t unit : units) {
                    AppendUnit(unit, 2, big_endian, out);
                }
                return;
            }
            case EncodingKind::Utf32LittleEndian:
            case EncodingKind::Utf32BigEndian:
                AppendUnit(unpaired ? kReplacementCharacter : code_point, 4,
                           kind == EncodingKind::Utf32BigEndian, out);
                return;
            default:
                out.push_back(SingleByteFor(kind, code_point));
                return;
        }
    });
}

}  // namespace quorvel::corlib
