/*
 * Tests the code-page table, the Decoder that turns bytes into UTF-16 code units, and the Encode
 * function that goes the other way. Each code page in the table maps to an encoding kind and its
 * preamble, while unmapped pages have no encoding. ConsoleEncodings puts both console directions
 * on the default encoding if either page is unmapped. Decoder keeps state between Decode calls, so
 * sequences cut across calls still complete, and Finish turns leftover bytes into a replacement
 * character. Invalid input decodes to U+FFFD. Text an encoding cannot write becomes '?' for ASCII
 * and the single-byte pages, and U+FFFD in the UTF cases shown.
 */
#include "runtime/corlib/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/corlib/console.h"

namespace quorvel::corlib {
namespace {

using namespace std::string_literals;

using Bytes = std::vector<std::uint8_t>;

// Decodes the bytes in one call, then calls Finish so a trailing incomplete sequence also yields
// its replacement, as in "utf8 cut at end".
std::u16string DecodeAll(EncodingKind kind, const Bytes& bytes) {
    Decoder decoder(kind);
    std::u16string out;
    decoder.Decode(bytes, out);
    decoder.Finish(out);
    return out;
}

struct CodePageCase {
    std::uint32_t code_page;
    EncodingKind kind;
    Bytes preamble;
};

TEST(CodePages, MapToTheirEncodingsWithTheirPreambles) {
    // Only the UTF kinds have a preamble; ASCII, Latin-1 and the three legacy pages have an empty
    // one.
    const std::vector<CodePageCase> cases = {
        {65001, EncodingKind::Utf8, {0xEF, 0xBB, 0xBF}},
        {1200, EncodingKind::Utf16LittleEndian, {0xFF, 0xFE}},
        {1201, EncodingKind::Utf16BigEndian, {0xFE, 0xFF}},
        {12000, EncodingKind::Utf32LittleEndian, {0xFF, 0xFE, 0x00, 0x00}},
        {12001, EncodingKind::Utf32BigEndian, {0x00, 0x00, 0xFE, 0xFF}},
        {20127, EncodingKind::Ascii, {}},
        {28591, EncodingKind::Latin1, {}},
        {437, EncodingKind::Cp437, {}},
        {850, EncodingKind::Cp850, {}},
        {1252, EncodingKind::Cp1252, {}},
    };
    for (const CodePageCase& c : cases) {
        std::optional<Encoding> encoding = EncodingForCodePage(c.code_page);
        ASSERT_TRUE(encoding.has_value()) << c.code_page;
        EXPECT_EQ(encoding->kind, c.kind) << c.code_page;
        std::span<const std::uint8_t> preamble = encoding->Preamble();
        EXPECT_EQ(Bytes(preamble.begin(), preamble.end()), c.preamble) << c.code_page;
    }
}

TEST(CodePages, PagesOutsideTheTableHaveNoEncoding) {
    // 65000 and 65002 sit right beside 65001, yet they map to nothing, so the lookup is by exact
    // page.
    for (std::uint32_t code_page : {0u, 1u, 866u, 932u, 1251u, 65000u, 65002u}) {
        EXPECT_FALSE(EncodingForCodePage(code_page).has_value()) << code_page;
    }
}

TEST(CodePages, EitherPageWithoutEncodingPutsBothOnTheDefault) {
    const Encoding utf8_without_preamble{EncodingKind::Utf8, false};
    EXPECT_EQ(DefaultEncoding(), utf8_without_preamble);
    EXPECT_TRUE(DefaultEncoding().Preamble().empty());
    // One unmapped page is enough to send both directions to the default. In (437, 0), 437 alone
    // would map to Cp437, yet the input still gets the default.
    for (auto [input, output] : {std::pair{0u, 65001u}, {437u, 0u}, {0u, 0u}, {1251u, 1252u}}) {
        auto [in, out] = ConsoleEncodings(input, output);
        EXPECT_EQ(in, DefaultEncoding()) << input << "/" << output;
        EXPECT_EQ(out, DefaultEncoding()) << input << "/" << output;
    }
    // When both pages map, each direction keeps its own encoding, and code page 65001 then carries
    // its preamble, unlike the default.
    auto [in, out] = ConsoleEncodings(437, 65001);
    EXPECT_EQ(in.kind, EncodingKind::Cp437);
    EXPECT_EQ(out.kind, EncodingKind::Utf8);
    EXPECT_TRUE(out.has_preamble);
}

struct DecodeCase {
    const char* name;
    EncodingKind kind;
    Bytes bytes;
    std::u16string expected;
};

TEST(Decoder, DecodesEachEncodingAndReplacesInvalidInput) {
    // Bytes that cannot start or continue a valid sequence each become one U+FFFD, as with the
    // overlong pair (two) and the surrogate (three). A valid prefix cut short by a foreign byte
    // becomes a single U+FFFD, after which the foreign byte is decoded fresh, as with E2 82 41
    // giving U+FFFD then 'A'.
    const std::vector<DecodeCase> cases = {
        {"utf8 ascii", EncodingKind::Utf8, {0x41, 0x0D, 0x0A, 0x00}, u"A\r\n\0"s},
        {"utf8 two bytes", EncodingKind::Utf8, {0xC3, 0xA9}, u"\u00E9"},
        {"utf8 three bytes", EncodingKind::Utf8, {0xE2, 0x82, 0xAC}, u"\u20AC"},
        {"utf8 four bytes", EncodingKind::Utf8, {0xF0, 0x9F, 0x98, 0x80}, u"\xD83D\xDE00"},
        {"utf8 lone continuation", EncodingKind::Utf8, {0x80, 0x41}, u"\uFFFDA"},
        {"utf8 overlong", EncodingKind::Utf8, {0xC0, 0xAF}, u"\uFFFD\uFFFD"},
        {"utf8 broken sequence", EncodingKind::Utf8, {0xE2, 0x82, 0x41}, u"\uFFFDA"},
        {"utf8 surrogate", EncodingKind::Utf8, {0xED, 0xA0, 0x80}, u"\uFFFD\uFFFD\uFFFD"},
        {"utf8 past U+10FFFF",
         EncodingKind::Utf8,
         {0xF4, 0x90, 0x80, 0x80},
         u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"utf8 invalid byte", EncodingKind::Utf8, {0xFF, 0xFE}, u"\uFFFD\uFFFD"},
        {"utf8 cut at end", EncodingKind::Utf8, {0x41, 0xE2, 0x82}, u"A\uFFFD"},
        {"utf16le", EncodingKind::Utf16LittleEndian, {0x41, 0x00, 0xE9, 0x00}, u"A\u00E9"},
        {"utf16le pair",
         EncodingKind::Utf16LittleEndian,
         {0x3D, 0xD8, 0x00, 0xDE},
         u"\xD83D\xDE00"},
        {"utf16le lone high",
         EncodingKind::Utf16LittleEndian,
         {0x3D, 0xD8, 0x41, 0x00},
         u"\uFFFDA"},
        {"utf16le lone low", EncodingKind::Utf16LittleEndian, {0x00, 0xDE, 0x41, 0x00}, u"\uFFFDA"},
        {"utf16le high at end", EncodingKind::Utf16LittleEndian, {0x3D, 0xD8}, u"\uFFFD"},
        {"utf16le odd byte at end",
         EncodingKind::Utf16LittleEndian,
         {0x41, 0x00, 0x42},
         u"A\uFFFD"},
        {"utf16be",
         EncodingKind::Utf16BigEndian,
         {0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00},
         u"A\xD83D\xDE00"},
        {"utf16be odd byte at end", EncodingKind::Utf16BigEndian, {0x00}, u"\uFFFD"},
        {"utf32le",
         EncodingKind::Utf32LittleEndian,
         {0x41, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00},
         u"A\xD83D\xDE00"},
        {"utf32le past U+10FFFF", EncodingKind::Utf32LittleEndian, {0, 0, 0x11, 0}, u"\uFFFD"},
        {"utf32le surrogate", EncodingKind::Utf32LittleEndian, {0x00, 0xD8, 0, 0}, u"\uFFFD"},
        {"utf32le cut at end", EncodingKind::Utf32LittleEndian, {0x41, 0x00}, u"\uFFFD"},
        {"utf32be",
         EncodingKind::Utf32BigEndian,
         {0, 0, 0, 0x41, 0, 0x01, 0xF6, 0x00},
         u"A\xD83D\xDE00"},
        {"ascii", EncodingKind::Ascii, {0x41, 0x7F, 0x80, 0xFF}, u"A\x7F\uFFFD\uFFFD"},
        {"latin1", EncodingKind::Latin1, {0x41, 0x80, 0xE9, 0xFF}, u"A\u0080\u00E9\u00FF"},
        {"cp437", EncodingKind::Cp437, {0x41, 0x82, 0xDB, 0xFF}, u"A\u00E9\u2588\u00A0"},
        {"cp850", EncodingKind::Cp850, {0x9B, 0xD5, 0xF2}, u"\u00F8\u0131\u2017"},
        {"cp1252", EncodingKind::Cp1252, {0x80, 0x81, 0x9F, 0xE9}, u"\u20AC\u0081\u0178\u00E9"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(DecodeAll(c.kind, c.bytes), c.expected) << c.name;
    }
}

TEST(Decoder, HandsOutACharacterAsSoonAsItsBytesAreIn) {
    Decoder decoder(EncodingKind::Utf8);
    std::u16string out;
    // The lead byte alone produces nothing; the character comes out on the call that supplies its
    // last byte.
    decoder.Decode(Bytes{0xC3}, out);
    EXPECT_TRUE(out.empty());
    decoder.Decode(Bytes{0xA9}, out);
    EXPECT_EQ(out, u"\u00E9");
}

TEST(Decoder, SingleBytePagesDecodeEveryByteAndEncodeItBack) {
    // ASCII is left out because bytes from 0x80 up decode to U+FFFD and could not round-trip.
    for (EncodingKind kind :
         {EncodingKind::Latin1, EncodingKind::Cp437, EncodingKind::Cp850, EncodingKind::Cp1252}) {
        Bytes all(256);
        for (int b = 0; b < 256; ++b) {
            all[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b);
        }
        std::u16string text = DecodeAll(kind, all);
        ASSERT_EQ(text.size(), 256u);
        // Every byte maps to a real character, and encoding returns the same 256 bytes, so each
        // page's table is one-to-one.
        EXPECT_EQ(text.find(kReplacementCharacter), std::u16string::npos);
        std::string back;
        Encode(kind, text, back);
        EXPECT_EQ(Bytes(back.begin(), back.end()), all) << static_cast<int>(kind);
    }
}

struct EncodeCase {
    const char* name;
    EncodingKind kind;
    std::u16string text;
    Bytes expected;
};

TEST(Encoder, EncodesEachEncodingAndReplacesWhatItCannotWrite) {
    // A surrogate pair is one character, so in cp437 it gives a single '?'. UTF-8 and UTF-32BE
    // write an unpaired surrogate as U+FFFD.
    const std::vector<EncodeCase> cases = {
        {"utf8",
         EncodingKind::Utf8,
         u"A\u00E9\u20AC\xD83D\xDE00",
         {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}},
        {"utf8 unpaired surrogate",
         EncodingKind::Utf8,
         u"\xD800"
         u"A",
         {0xEF, 0xBF, 0xBD, 0x41}},
        {"utf16le",
         EncodingKind::Utf16LittleEndian,
         u"A\xD83D\xDE00",
         {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}},
        {"utf16be", EncodingKind::Utf16BigEndian, u"A", {0x00, 0x41}},
        {"utf32le", EncodingKind::Utf32LittleEndian, u"\xD83D\xDE00", {0x00, 0xF6, 0x01, 0x00}},
        {"utf32be unpaired", EncodingKind::Utf32BigEndian, u"\xDC00", {0x00, 0x00, 0xFF, 0xFD}},
        {"ascii", EncodingKind::Ascii, u"A\u00E9", {0x41, '?'}},
        {"latin1", EncodingKind::Latin1, u"\u00E9\u20AC", {0xE9, '?'}},
        {"cp437", EncodingKind::Cp437, u"\u00E9\u2588\xD83D\xDE00", {0x82, 0xDB, '?'}},
        {"cp850", EncodingKind::Cp850, u"\u00F8", {0x9B}},
        {"cp1252", EncodingKind::Cp1252, u"\u20AC\u0100", {0x80, '?'}},
    };
    for (const EncodeCase& c : cases) {
        std::string out;
        Encode(c.kind, c.text, out);
        EXPECT_EQ(Bytes(out.begin(), out.end()), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quorvel::corlib
