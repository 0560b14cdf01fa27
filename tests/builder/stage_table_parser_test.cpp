/*
 * Tests for ParseStageTable, which turns the text of a stage table into a StageTableData or a
 * ParseError with a line and message. Valid texts are checked by reducing the table to its
 * accepting gates: AcceptingGates treats a gate as accepting when its marker literal has
 * kAcceptedLength units. Other tests check the opening and verdict texts, marker overrides, the
 * alphabet and lengths of made literals, and that equal text gives equal WriteMetadata bytes. The
 * last test checks which error comes first, its line, and that its message leaves out answer and
 * code text.
 */
#include "tools/metadata_builder/stage_table_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/metadata_builder/metadata_writer.h"

namespace quorvel::builder {
namespace {

using stages::kAcceptedLength;
using stages::kCodeCount;
using stages::kStageCount;

// The three lines every valid table needs; with 'entry: accept', gate 00/00 is the only one that
// accepts.
const std::string kBase = "opening: Hi\nverdict: Bye\nentry: accept\n";

// On the heap: the table holds 8,960 strings.
std::unique_ptr<StageTableData> ParseValid(std::string_view text) {
    // The parser's result is a variant, so each caller must look for the ParseError before using
    // the table.
    std::variant<StageTableData, ParseError> result = ParseStageTable(text);
    if (const auto* error = std::get_if<ParseError>(&result)) {
        // A nonfatal failure that gives the parser's line and message; the nullptr return lets the
        // caller stop with ASSERT_NE.
        ADD_FAILURE() << "line " << error->line << ": " << error->message;
        return nullptr;
    }
    // Moves the parsed table out of the variant onto the heap, so the large table is not kept on
    // the stack.
    return std::make_unique<StageTableData>(std::move(std::get<StageTableData>(result)));
}

// Stage -> the codes whose marker literal accepts; stages without any are left out.
using Accepting = std::map<int, std::set<int>>;

// Only the literal's length is looked at, so a non-accepting gate whose literal had
// kAcceptedLength units would count as accepting; the made-literals test checks that this never
// happens.
Accepting AcceptingGates(const StageTableData& table) {
    Accepting accepting;
    for (int stage = 0; stage < kStageCount; ++stage) {
        for (int code = 0; code < kCodeCount; ++code) {
            // Length is in UTF-16 code units, as stored in markers.
            if (table.markers[stage][code].size() == static_cast<std::size_t>(kAcceptedLength)) {
                accepting[stage].insert(code);
            }
        }
    }
    return accepting;
}

// One valid text, and the full map of accepting gates its table must have.
struct ValidCase {
    const char* name;
    std::string text;
    Accepting accepting;
};

TEST(StageTableParser, AcceptsTheGatesThatEntryAnswerAndStageLinesName) {
    const std::string letters34 = "abcdefghijklmnopqrstuvwxyzABCDEFGH";
    // An answer of all 34 letters: stage 0 accepts code 00 through 'entry: accept', and stage n
    // accepts the code of letter n, e.g. stage 1 accepts 'a' (0x61).
    Accepting all_stages = {{0, {0x00}}};
    for (int stage = 1; stage <= 34; ++stage) {
        all_stages[stage] = {static_cast<unsigned char>(letters34[stage - 1])};
    }
    // Answer character n names the accepting code of stage n, so "Ab" gives 0x41 at stage 1 and
    // 0x62 at stage 2. Only the one space after 'answer:' is dropped, so "answer:  x " gives 0x20,
    // 0x78 and 0x20. Stage lines add codes to a stage, so stage 01 gets 0x41 from the answer plus
    // 61 and 0D.
    const std::vector<ValidCase> cases = {
        {"entry accepts, nothing else", kBase, {{0, {0x00}}}},
        {"entry rejects", "opening: a\nverdict: b\nentry: reject\n", {}},
        {"answer", kBase + "answer: Ab\n", {{0, {0x00}}, {1, {0x41}}, {2, {0x62}}}},
        {"empty answer", kBase + "answer:\n", {{0, {0x00}}}},
        {"answer with spaces kept",
         kBase + "answer:  x \n",
         {{0, {0x00}}, {1, {0x20}}, {2, {0x78}}, {3, {0x20}}}},
        {"answer counted in characters, not bytes",
         kBase + "answer: \xC3\xA9\xC3\xBF\n",
         {{0, {0x00}}, {1, {0xE9}}, {2, {0xFF}}}},
        {"answer of 34 characters", kBase + "answer: " + letters34 + "\n", all_stages},
        {"stage lines add up with the answer and each other",
         kBase + "answer: A\nstage 01: 61 41\nstage 01: 0D\nstage 34: FF 00 FF\n",
         {{0, {0x00}}, {1, {0x0D, 0x41, 0x61}}, {34, {0x00, 0xFF}}}},
        {"CRLF, comments, blank lines, any order, no final line end",
         "\r\n# answer: Z\r\n  \t\r\nentry: reject\r\n#\r\nstage 05: 20\r\nverdict: b\r\nopening: "
         "a",
         {{5, {0x20}}}},
        {"a CR as the very last byte", "opening: a\r\nverdict: b\r\nentry: reject\r", {}},
    };
    // SCOPED_TRACE adds the case name to each failure reported in this pass of the loop.
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StageTableData> table = ParseValid(c.text);
        // Stops this test on a parse failure; ADD_FAILURE has already recorded the cause.
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(AcceptingGates(*table), c.accepting);
    }
}

// The text after the key loses exactly one space and a trailing CR, and keeps any other spaces.
// Characters past U+FFFF become surrogate pairs, as the emoji in the opening and U+1D11E in the
// verdict show.
TEST(StageTableParser, LiteralTextsAreWhatFollowsOneSpaceInUtf16) {
    const struct {
        std::string line;
        std::u16string opening;
    } cases[] = {
        {"opening: Hello, world", u"Hello, world"},
        {"opening:", u""},
        {"opening: ", u""},
        {"opening:  padded  ", u" padded  "},
        {"opening: a\r", u"a"},
        {"opening: Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC \xF0\x9F\x98\x80", u"Grüße € \U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<StageTableData> table =
            ParseValid("verdict: done \xF0\x9D\x84\x9E\nentry: accept\n" + c.line + "\n");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->opening, c.opening);
        EXPECT_EQ(table->verdict, u"done \U0001D11E");
    }
}

// A marker line sets the gate's literal to its text exactly, at an accepting gate (01 41, 00 00)
// or a non-accepting one (01 42). Lengths either side of the made length, and an empty text, are
// kept as given. Five emoji take ten UTF-16 units.
TEST(StageTableParser, MarkerLinesOverrideWhatTheGateWouldGet) {
    const std::string base = kBase + "answer: A\n";  // Gate00_00 and Gate01_41 accept
    const struct {
        std::string line;
        int stage;
        int code;
        std::u16string literal;
    } cases[] = {
        {"marker 01 41:", 1, 0x41, u""},
        {"marker 01 41: 123456789", 1, 0x41, u"123456789"},
        {"marker 01 41: 12345678901", 1, 0x41, u"12345678901"},
        {"marker 01 42: abcdefghij", 1, 0x42, u"abcdefghij"},
        {"marker 00 00: x", 0, 0x00, u"x"},
        {"marker 34 FF: \xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F"
         "\x98\x80",
         34, 0xFF, u"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<StageTableData> table = ParseValid(base + c.line + "\n");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->markers[c.stage][c.code], c.literal);
    }
}

TEST(StageTableParser, MadeLiteralsAreTenLongExactlyWhereTheGateAccepts) {
    // Gates that accept: 00/00 from the entry, stages 1 to 5 from "Hello" and two codes at stage
    // 7, eight in all.
    const std::string text = kBase + "answer: Hello\nstage 07: 00 FF\n";
    std::unique_ptr<StageTableData> table = ParseValid(text);
    ASSERT_NE(table, nullptr);
    const Accepting accepting = {{0, {0x00}}, {1, {'H'}}, {2, {'e'}},       {3, {'l'}},
                                 {4, {'l'}},  {5, {'o'}}, {7, {0x00, 0xFF}}};

    // Lengths seen at non-accepting gates, and the texts of accepting gates, kept to check after
    // the loop.
    std::set<std::size_t> other_lengths;
    std::set<std::u16string> accepted_texts;
    for (int stage = 0; stage < kStageCount; ++stage) {
        for (int code = 0; code < kCodeCount; ++code) {
            const std::u16string& literal = table->markers[stage][code];
            for (char16_t unit : literal) {
                // Made literals use only ASCII letters and digits.
                ASSERT_TRUE((unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'Z') ||
                            (unit >= u'a' && unit <= u'z'))
                    << stage << " " << code;
            }
            const auto found = accepting.find(stage);
            if (found != accepting.end() && found->second.contains(code)) {
                // Every accepting gate is kAcceptedLength long, so its literal can be told apart
                // from the others by length alone.
                EXPECT_EQ(literal.size(), static_cast<std::size_t>(kAcceptedLength));
                accepted_texts.insert(literal);
            } else {
                other_lengths.insert(literal.size());
            }
        }
    }
    // Every length from 1 to 20 but the accepted one turns up, and no other.
    std::set<std::size_t> expected_lengths;
    for (std::size_t length = 1; length <= 20; ++length) {
        if (length != static_cast<std::size_t>(kAcceptedLength)) {
            expected_lengths.insert(length);
        }
    }
    // Non-accepting gates use each length from 1 to 20 except kAcceptedLength at least once, so no
    // length of a made literal is missing or out of that range.
    EXPECT_EQ(other_lengths, expected_lengths);
    // Eight accepting gates and eight distinct texts: no two accepting gates share a literal.
    EXPECT_EQ(accepted_texts.size(), 8u);  // no shared text marks the accepting gates
}

TEST(StageTableParser, SameTextMakesSameBytesAndOtherTextOtherLiterals) {
    // Holds an answer, a stage line and a marker line, so all three kinds of line are part of the
    // compared text.
    const std::string text = kBase + "answer: Quorvel\nstage 03: 41 42\nmarker 02 00: fixed\n";
    std::unique_ptr<StageTableData> first = ParseValid(text);
    std::unique_ptr<StageTableData> again = ParseValid(text);
    std::unique_ptr<StageTableData> commented = ParseValid(text + "# only a comment more\n");
    ASSERT_TRUE(first && again && commented);

    // Parsing the same text twice must give byte-identical files.
    EXPECT_EQ(WriteMetadata(*first), WriteMetadata(*again));

    // A comment line leaves the accepting gates and the explicit marker unchanged.
    EXPECT_EQ(AcceptingGates(*commented), AcceptingGates(*first));
    EXPECT_EQ(commented->markers[2][0], u"fixed");
    // Counts the gates whose made literals changed once the comment was added, which shows the
    // literals depend on the whole text, comments included.
    int differing = 0;
    for (int stage = 0; stage < kStageCount; ++stage) {
        for (int code = 0; code < kCodeCount; ++code) {
            differing += first->markers[stage][code] != commented->markers[stage][code];
        }
    }
    // More than half of all gates must differ.
    EXPECT_GT(differing, kStageCount * kCodeCount / 2);
}

// One invalid text, with the line and part of the message the error must have.
struct ErrorCase {
    std::string text;
    std::size_t line;
    std::string message;  // a part of the expected message
    // Empty means nothing is checked; otherwise the message must not contain this answer, code or
    // marker text.
    std::string hidden;   // secret text the message must not repeat
};

TEST(StageTableParser, ReportsTheFirstErrorAtItsLine) {
    const std::vector<ErrorCase> cases = {
        // Missing lines: reported after the last line.
        {"", 1, "missing 'opening:' line", ""},
        {"verdict: b\nentry: accept\n", 3, "missing 'opening:' line", ""},
        {"opening: a\nentry: accept\n", 3, "missing 'verdict:' line", ""},
        {"opening: a\nverdict: b", 3, "missing 'entry:' line", ""},
        {"opening: a\r\nverdict: b\r\n\r\n# end\r\n", 5, "missing 'entry:' line", ""},
        // The first error wins over a missing line.
        {"opening: a\r\nverdict: b\r\n\r\nbogus\r\n", 4, "unknown line", ""},
        // Keys given twice.
        {kBase + "opening: c\n", 4, "duplicate 'opening:' line (first given on line 1)", ""},
        {kBase + "verdict: c\n", 4, "duplicate 'verdict:' line (first given on line 2)", ""},
        {kBase + "entry: reject\n", 4, "duplicate 'entry:' line (first given on line 3)", ""},
        {kBase + "answer: Zq\n\nanswer: Zq\n", 6,
         "duplicate 'answer:' line (first given on line 4)", "Zq"},
        // Line forms.
        {kBase + "answr: Zq\n", 4, "unknown line", "Zq"},
        {kBase + " answer: Zq\n", 4, "unknown line", "Zq"},
        {kBase + "Stage 01: 41\n", 4, "unknown line", ""},
        {"opening:x\n", 1, "expected one space after 'opening:'", ""},
        {"entry:accept\n", 1, "expected one space after 'entry:'", ""},
        {"entry: maybe\n", 1, "'entry:' must be followed by 'accept' or 'reject'", ""},
        {"entry: accept \n", 1, "'entry:' must be followed by 'accept' or 'reject'", ""},
        // Answers.
        {kBase + "answer: Zq345678901234567890123456789012345\n", 4,
         "the answer is longer than 34 characters", "Zq"},
        {kBase + "answer: Zq\xC4\x80\n", 4, "answer character 3 is outside codes 0 to 255", "Zq"},
        // Stage lines.
        {kBase + "stage 00: 41\n", 4, "stage 00 takes no 'stage' line", ""},
        {kBase + "stage 35: 41\n", 4, "the stage number must be 01 to 34", ""},
        {kBase + "stage 5: 41\n", 4, "the stage number must be two decimal digits", ""},
        {kBase + "stage 05 41\n", 4, "expected ':' after the stage number", ""},
        {kBase + "stage 05:41\n", 4, "expected one space after 'stage NN:'", ""},
        {kBase + "stage 05:\n", 4, "expected at least one code", ""},
        {kBase + "stage 05: 4a\n", 4, "code 1 is not two upper-case hexadecimal digits", "4a"},
        {kBase + "stage 05: 41  42\n", 4, "code 2 is not", "42"},
        {kBase + "stage 05: 41 \n", 4, "code 2 is not", "41"},
        {kBase + "stage 05: 411\n", 4, "code 1 is not", "411"},
        // Marker lines.
        {kBase + "marker 35 00: x\n", 4, "the marker's stage must be 00 to 34", ""},
        {kBase + "marker 1 41: x\n", 4, "the marker's stage must be two decimal digits", ""},
        {kBase + "marker 0141: x\n", 4, "expected one space between the marker's stage and code",
         ""},
        {kBase + "marker 01  41: x\n", 4, "expected one space between the marker's stage and code",
         ""},
        {kBase + "marker 01   41: x\n", 4, "expected one space between the marker's stage and code",
         ""},
        {kBase + "marker 01 4g: x\n", 4, "the marker's code must be two upper-case", ""},
        {kBase + "marker 01 41 Zq\n", 4, "expected ':' after the marker's code", "Zq"},
        {kBase + "marker 01 41:Zq\n", 4, "expected one space after 'marker NN XX:'", "Zq"},
        {kBase + "marker 02 41: Zq\nmarker 02 41: Zq\n", 5,
         "duplicate marker for the same gate (first given on line 4)", "Zq"},
        // Line ends: a CR alone is no line end, wherever it stands.
        {"opening: Hi\rverdict: Bye\rentry: accept\r", 1,
         "a line ends in CR alone at byte 12 of the line; end lines with LF or CR LF", ""},
        {kBase + "answer: Zq\rstage 01: 41\n", 4, "CR alone at byte 11 of the line", "Zq"},
        {kBase + "# a comment\r\r\n", 4, "CR alone at byte 12 of the line", ""},
        // Encoding, comments included.
        {kBase + "# caf\xC3\x28\n", 4, "invalid UTF-8 at byte 6 of the line", ""},
        {"opening: \xC0\xAF\n", 1, "invalid UTF-8 at byte 10", ""},          // overlong
        {"opening: \xED\xA0\x80\n", 1, "invalid UTF-8 at byte 10", ""},      // surrogate
        {"opening: \xF4\x90\x80\x80\n", 1, "invalid UTF-8 at byte 10", ""},  // past U+10FFFF
        {"opening: \xF0\x9F\x98", 1, "invalid UTF-8 at byte 10", ""},        // cut short
        {"\xEF\xBB\xBFopening: a\n", 1, "byte order mark", ""},
    };
    // Each case must fail; the checks below compare its line and message.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::variant<StageTableData, ParseError> result = ParseStageTable(c.text);
        const auto* error = std::get_if<ParseError>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->line, c.line);
        // Matches part of the message, so the checks still pass if more text is added around it.
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
        // Checked only when the case names hidden text, since every message contains the empty
        // string.
        if (!c.hidden.empty()) {
            EXPECT_EQ(error->message.find(c.hidden), std::string::npos) << error->message;
        }
    }
}

}  // namespace
}  // namespace quorvel::builder
