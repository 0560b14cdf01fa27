/*
 * Tests ConsoleReader, which pulls bytes from an input handle and hands out one UTF-16 code unit
 * per Read, then -1 once the input ends or fails. Most inputs are ScriptedInput fakes. Each one
 * gives back fixed pieces, one piece per read, then a final status, and its Reads() counts how
 * often the reader asked for more. The cases cover byte-order marks at the start, the chosen
 * encoding's own preamble, invalid or cut bytes, how input is split across reads, how few reads a
 * code unit needs, and the read buffer size. On Windows a real pipe in no-wait mode serves as
 * standard input.
 */
#include "runtime/corlib/console_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fake_handles.h"

#ifdef _WIN32
#include "runtime/os/windows_api.h"
#include "tests/support/no_wait_pipe.h"

#include <thread>
#endif

namespace quorvel::corlib {
namespace {

using testing::Bytes;
using testing::ScriptedInput;

// Every code unit the reader hands out until -1.
std::u16string ReadAll(ConsoleReader& reader) {
    std::u16string units;
    // Loops until the reader reports -1; the two range checks confirm that every other value fits
    // in a char16_t before it is narrowed.
    for (std::int32_t unit = reader.Read(); unit != -1; unit = reader.Read()) {
        EXPECT_GE(unit, 0);
        EXPECT_LE(unit, 0xFFFF);
        units.push_back(static_cast<char16_t>(unit));
    }
    return units;
}

// Runs a fresh reader to the end over the given pieces, where each piece is what one read of the
// fake returns.
std::u16string ReadPieces(Encoding encoding, std::vector<Bytes> pieces) {
    ScriptedInput input(std::move(pieces));
    ConsoleReader reader(input, encoding);
    return ReadAll(reader);
}

// These are looked up once and dereferenced without a check; the code-page test in the encoding
// tests confirms that 65001, 1200 and 437 all have entries.
const Encoding kDefault = DefaultEncoding();
const Encoding kUtf8 = *EncodingForCodePage(65001);
const Encoding kUtf16 = *EncodingForCodePage(1200);
const Encoding kCp437 = *EncodingForCodePage(437);

TEST(ConsoleReader, LettersAndLineEndArriveUnchangedThenEndOfInput) {
    ScriptedInput input({{'A', 'B', '\r', '\n'}});
    ConsoleReader reader(input, kDefault);
    EXPECT_EQ(reader.Read(), 65);
    EXPECT_EQ(reader.Read(), 66);
    EXPECT_EQ(reader.Read(), 13);
    EXPECT_EQ(reader.Read(), 10);
    EXPECT_EQ(reader.Read(), -1);
    // After the first -1, later reads keep returning -1 rather than failing or blocking.
    EXPECT_EQ(reader.Read(), -1);
}

TEST(ConsoleReader, EndBrokenPipeAndFailedReadAllGiveMinusOne) {
    // The status is what the fake reports after its pieces run out; all three must end the stream
    // the same way, whether data came first or not.
    for (os::ReadStatus status :
         {os::ReadStatus::EndOfInput, os::ReadStatus::BrokenPipe, os::ReadStatus::Failed}) {
        ScriptedInput empty({}, status);
        ConsoleReader first(empty, kDefault);
        EXPECT_EQ(first.Read(), -1);

        ScriptedInput after_data({{'x'}}, status);
        ConsoleReader second(after_data, kDefault);
        EXPECT_EQ(second.Read(), 'x');
        EXPECT_EQ(second.Read(), -1);
    }
}

// One start-of-input case: its name for failure messages, the encoding the reader is given, the
// raw bytes and the code units expected.
struct StartCase {
    const char* name;
    Encoding encoding;
    Bytes bytes;
    std::u16string expected;
};

// Byte-order marks, the input encoding's own preamble, and starts that only look like a mark.
const std::vector<StartCase>& StartCases() {
    // Kept static so both tests below share one list. A worked case: with kUtf16 the leading FF FE
    // is dropped as that encoding's own preamble, so the next 00 00 is read as a U+0000 unit and
    // 41 00 as 'A', instead of all four bytes counting as the utf32le mark. With the default
    // encoding, FF FE 00 41 is a utf16le mark followed by the unit 0x4100.
    static const std::vector<StartCase> cases = {
        {"utf8 mark", kDefault, {0xEF, 0xBB, 0xBF, 0x41}, u"A"},
        {"utf16le mark", kDefault, {0xFF, 0xFE, 0x41, 0x00}, u"A"},
        {"utf16be mark", kDefault, {0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9}, u"A\u00E9"},
        {"utf32le mark", kDefault, {0xFF, 0xFE, 0x00, 0x00, 0x41, 0, 0, 0}, u"A"},
        {"utf32be mark", kDefault, {0x00, 0x00, 0xFE, 0xFF, 0, 0, 0, 0x41}, u"A"},
        {"mark overrides the code page", kCp437, {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, u"\u00E9"},
        {"utf16le mark then nul", kDefault, {0xFF, 0xFE, 0x00, 0x41}, u"\u4100"},
        {"mark alone", kDefault, {0xFF, 0xFE}, u""},
        {"own preamble skipped", kUtf8, {0xEF, 0xBB, 0xBF, 0xC3, 0xA9}, u"\u00E9"},
        {"own preamble before a utf32 mark",
         kUtf16,
         {0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00},
         std::u16string(u"\0A", 2)},
        {"no mark", kUtf8, {0xC3, 0xA9}, u"\u00E9"},
        {"mark only at the start", kDefault, {0x41, 0xEF, 0xBB, 0xBF}, u"A\uFEFF"},
        {"nul that is no mark", kDefault, {0x00, 0x41}, std::u16string(u"\0A", 2)},
        {"half a mark", kDefault, {0xEF, 0xBB}, u"\uFFFD"},
        {"half a mark then text", kDefault, {0xEF, 0xBB, 0x41}, u"\uFFFDA"},
        {"cp437 text", kCp437, {0x82, 0x41}, u"\u00E9A"},
        {"outside the basic plane", kDefault, {0xF0, 0x9F, 0x98, 0x80}, u"\xD83D\xDE00"},
        {"odd byte at end of utf16", kDefault, {0xFF, 0xFE, 0x41, 0x00, 0x42}, u"A\uFFFD"},
    };
    return cases;
}

TEST(ConsoleReader, StartOfInputChoosesAndSkipsMarks) {
    for (const StartCase& c : StartCases()) {
        EXPECT_EQ(ReadPieces(c.encoding, {c.bytes}), c.expected) << c.name;
    }
}

// Marks, preambles and multi-byte sequences may be cut at any byte, so the reader must carry
// partial bytes across reads and still produce exactly the result of a single read.
TEST(ConsoleReader, HowInputIsSplitIntoReadsNeverChangesTheCodeUnits) {
    for (const StartCase& c : StartCases()) {
        const Bytes& all = c.bytes;
        auto piece = [&all](std::size_t from, std::size_t to) {
            return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from),
                         all.begin() + static_cast<std::ptrdiff_t>(to));
        };
        // Tries every single split point and every ordered pair i <= j, including empty first,
        // middle or last pieces, then one byte per read.
        for (std::size_t i = 0; i <= all.size(); ++i) {
            EXPECT_EQ(ReadPieces(c.encoding, {piece(0, i), piece(i, all.size())}), c.expected)
                << c.name << " split at " << i;
            for (std::size_t j = i; j <= all.size(); ++j) {
                EXPECT_EQ(ReadPieces(c.encoding, {piece(0, i), piece(i, j), piece(j, all.size())}),
                          c.expected)
                    << c.name << " split at " << i << " and " << j;
            }
        }
        std::vector<Bytes> one_byte_a_read;
        for (std::uint8_t byte : all) {
            one_byte_a_read.push_back({byte});
        }
        EXPECT_EQ(ReadPieces(c.encoding, one_byte_a_read), c.expected) << c.name << " bytewise";
    }
}

// Checks that the reader returns a unit as soon as its bytes settle it, rather than filling its
// buffer first.
TEST(ConsoleReader, HandsOutACodeUnitWithoutWaitingForMoreInput) {
    // Each case: the pieces that arrive, and how many reads the first code unit needs.
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        std::int32_t first;
        int reads;
    };
    // A byte that could still begin a longer mark forces another read. For example, 0x00 might
    // open the utf32be mark, so the U+0000 unit comes out only after 'A' arrives on read 2 and
    // rules the mark out; 'B' on read 3 is never requested.
    const std::vector<Case> cases = {
        {"one letter", {{'A'}, {'B'}}, 'A', 1},
        {"two-byte character", {{0xC3}, {0xA9}, {'B'}}, 0xE9, 2},
        {"utf8 mark then a letter", {{0xEF}, {0xBB}, {0xBF}, {'A'}, {'B'}}, 'A', 4},
        {"utf16 mark then a letter", {{0xFF}, {0xFE}, {0x41}, {0x00}, {'B'}}, 'A', 4},
        {"nul waits for one more byte", {{0x00}, {'A'}, {'B'}}, 0, 2},
    };
    for (const Case& c : cases) {
        ScriptedInput input(c.pieces);
        ConsoleReader reader(input, kDefault);
        EXPECT_EQ(reader.Read(), c.first) << c.name;
        // The read count shows that the reader stopped asking as soon as the first unit was ready.
        EXPECT_EQ(input.Reads(), c.reads) << c.name;
    }
}

TEST(ConsoleReader, ReadsThroughAOneKilobyteBuffer) {
    Bytes big(3000, 'z');
    ScriptedInput input({big});
    ConsoleReader reader(input, kDefault);
    EXPECT_EQ(reader.Read(), 'z');
    // All 3000 bytes sit in one scripted piece, so the first Read fills a whole buffer and makes
    // exactly one read.
    EXPECT_EQ(input.Reads(), 1);
    EXPECT_EQ(ReadAll(reader).size(), 2999u);
    EXPECT_EQ(input.Reads(), 4);  // 1024 + 1024 + 952 bytes, then the end
}

TEST(ConsoleReader, CodePage65001DecodesUtf8) {
    ScriptedInput input({{0xC3, 0xA9}});
    ConsoleReader reader(input, kUtf8);
    EXPECT_EQ(reader.Read(), 233);
    EXPECT_EQ(reader.Read(), -1);
}

#ifdef _WIN32
// Standard input a pipe in no-wait mode, which refuses a read while it is empty: the reader waits
// for what comes later, and for the end.
TEST(StandardInput, APipeInNoWaitModeIsWaitedFor) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    // Only the read end is in no-wait mode. The failed one-byte ReadFile with ERROR_NO_DATA
    // confirms that an empty pipe refuses reads instead of blocking.
    ASSERT_TRUE(testing::CreateNoWaitPipe(&read_end, &write_end, 0, testing::NoWaitEnd::Read));
    char byte = 0;
    DWORD got = 0;
    ASSERT_FALSE(ReadFile(read_end, &byte, 1, &got, nullptr));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA));

    // The writer sleeps before each piece and before closing, so the reader keeps meeting an empty
    // pipe. Closing the write end is what finally ends the input.
    std::thread writer([write_end] {
        DWORD written = 0;
        for (const char* piece : {"AB", "C"}) {
            Sleep(200);
            WriteFile(write_end, piece, static_cast<DWORD>(std::strlen(piece)), &written, nullptr);
        }
        Sleep(200);
        CloseHandle(write_end);
    });
    HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    // Standard input is swapped before StandardInputHandle is built and restored before the join,
    // so the rest of the process keeps its own handle.
    SetStdHandle(STD_INPUT_HANDLE, read_end);
    StandardInputHandle handle;
    ConsoleReader reader(handle, kDefault);
    std::u16string units = ReadAll(reader);
    SetStdHandle(STD_INPUT_HANDLE, saved);
    writer.join();
    CloseHandle(read_end);
    EXPECT_EQ(units, u"ABC");
}
#endif

}  // namespace
}  // namespace quorvel::corlib
