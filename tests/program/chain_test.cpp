// The chain inside the test process, where the number of characters read and the gate that each
// code reaches can be seen.
#include <gtest/gtest.h>

#include "runtime/corlib/exception.h"
#include "tests/program/program_support.h"

namespace quorvel::testing {
namespace {

// These are the same 34 characters as the end-to-end answer, held as UTF-16 code units.
const std::u16string kAnswer = u"0123456789abcdefghijklmnopqrstuvwx";
const std::u16string kOpening = u"Opening";
const std::u16string kVerdict = u"Verdict";

// Gives a two-digit name for stages 0 to 99; for example, 7 gives "Stage07".
std::string StageName(int stage) {
    return std::string("Stage") + static_cast<char>('0' + stage / 10) +
           static_cast<char>('0' + stage % 10);
}

class InProcessChain : public ::testing::Test {
  protected:
    void SetUp() override { Load(TableAccepting(kAnswer)); }
};

// The 34 answer characters plus one final read make 35, so '\r' is read last and "\nmore" is never
// read.
TEST_F(InProcessChain, AcceptedAnswerReadsExactly35Characters) {
    std::vector<std::int32_t> input = Codes(kAnswer + u"\r\nmore");
    Outcome outcome = RunMain(input);
    EXPECT_EQ(outcome.end, Outcome::End::Verdict);
    EXPECT_EQ(outcome.reads, 35);
    EXPECT_EQ(outcome.lines, (std::vector<std::u16string>{kOpening, kVerdict}));
}

// No answer position holds '~', so putting it at position k stops the chain in stage k after
// exactly k reads, with exit code 0 and only the opening line.
TEST_F(InProcessChain, RejectionAtCharacterKHasReadKCharacters) {
    for (int k = 1; k <= 34; ++k) {
        std::u16string input = kAnswer;
        input[static_cast<std::size_t>(k - 1)] = u'~';
        Outcome outcome = RunMain(Codes(input + u"!"));
        EXPECT_EQ(outcome.end, Outcome::End::Rejected) << k;
        EXPECT_EQ(outcome.exit_code, 0) << k;
        EXPECT_EQ(outcome.reads, k) << k;
        EXPECT_EQ(outcome.lines, std::vector<std::u16string>{kOpening}) << k;
    }
}

// Each value is below 0 or above 255, and it is placed after `stage` accepted characters, so it is
// read as read number stage + 1 and must raise in the method named for that stage, Stage00 for the
// first read.
TEST_F(InProcessChain, ValuesOutOfRangeFailInTheReaderThatReadThem) {
    for (int stage = 0; stage <= 34; ++stage) {
        for (std::int32_t value : {-1, 256, 0xD83D, 0xFFFF}) {
            std::vector<std::int32_t> input =
                Codes(kAnswer.substr(0, static_cast<std::size_t>(stage)));
            input.push_back(value);
            input.push_back('!');
            Outcome outcome = RunMain(input);
            EXPECT_EQ(outcome.end, Outcome::End::OutOfRange) << stage << " " << value;
            EXPECT_EQ(outcome.raising_method, StageName(stage)) << stage << " " << value;
            EXPECT_EQ(outcome.reads, stage + 1) << stage << " " << value;
            EXPECT_EQ(outcome.lines, std::vector<std::u16string>{kOpening});
        }
    }
    // The exception's HResult and message are pinned as well.
    corlib::ArgumentOutOfRangeException failure;
    EXPECT_EQ(failure.HResult(), 0x80131502u);
    EXPECT_EQ(failure.Message(), "Specified argument was out of the range of valid values.");
}

// Input that ends after `length` accepted characters fails on read length + 1; at length 34 this
// is the final read, raised in Stage34.
TEST_F(InProcessChain, EndOfInputAfterEveryAcceptedPrefixFailsInTheNextReader) {
    for (int length = 0; length <= 34; ++length) {
        Outcome outcome = RunMain(Codes(kAnswer.substr(0, static_cast<std::size_t>(length))));
        EXPECT_EQ(outcome.end, Outcome::End::OutOfRange) << length;
        EXPECT_EQ(outcome.raising_method, StageName(length)) << length;
        EXPECT_EQ(outcome.reads, length + 1) << length;
    }
}

TEST(InProcessEntryGate, ARejectingEntryGateReadsNothing) {
    builder::StageTableData table = TableAccepting(kAnswer);
    // Replacing the entry gate's marker with "closed" must stop the run before any character is
    // read.
    table.markers[0][0] = u"closed";
    Load(table);
    Outcome outcome = RunMain(Codes(kAnswer + u"!"));
    EXPECT_EQ(outcome.end, Outcome::End::Rejected);
    EXPECT_EQ(outcome.reads, 0);
    EXPECT_EQ(outcome.lines, std::vector<std::u16string>{kOpening});
}

// Eight tables per stage, the gate of code c accepting in table b exactly when bit b of c is set:
// a code that passes or fails as its own bits say can only have reached the gate of its own code.
TEST(InProcessGates, EveryCodeOfAStageReachesItsOwnGateAndNoOther) {
    // There are 34 stages × 8 bits × 256 codes runs; ASSERT_EQ stops at the first code that
    // reaches the wrong gate.
    for (int stage = 1; stage <= 34; ++stage) {
        for (int bit = 0; bit < 8; ++bit) {
            builder::StageTableData table = TableAccepting(kAnswer);
            for (int code = 0; code < 256; ++code) {
                table.markers[static_cast<std::size_t>(stage)][static_cast<std::size_t>(code)] =
                    (code >> bit) & 1 ? u"accepted!!" : u"rejected";
            }
            Load(table);
            for (int code = 0; code < 256; ++code) {
                std::vector<std::int32_t> input = Codes(kAnswer + u"!");
                // Only this stage's character changes, while every other position keeps its
                // accepted answer character, so the outcome depends on this stage's gate alone.
                input[static_cast<std::size_t>(stage - 1)] = code;
                Outcome outcome = RunMain(input);
                bool passes = (code >> bit) & 1;
                ASSERT_EQ(outcome.end, passes ? Outcome::End::Verdict : Outcome::End::Rejected)
                    << "stage " << stage << " code " << code << " bit " << bit;
            }
        }
    }
}

}  // namespace
}  // namespace quorvel::testing
