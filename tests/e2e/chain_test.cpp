// The whole chain, run as a user runs it: the real program in a folder of its own, a metadata file
// made for the test, exact input bytes; the output bytes and the exit code are compared.
#include <gtest/gtest.h>

#include <optional>

#include "tests/e2e/stage_tables.h"

namespace quorvel::testing {
namespace {

// Runs one input and requires a clean end, exit code 0 and output equal byte for byte; `what`
// labels every failure so a loop's failing case can be told apart.
void ExpectRun(const Deployment& deployment, const std::string& input, const std::string& output,
               const std::string& what) {
    RunResult result = deployment.Run(input);
    EXPECT_TRUE(EndedCleanly(result)) << what << "\n" << result.errors;
    EXPECT_EQ(result.exit_code, 0) << what;
    EXPECT_EQ(result.output, output) << what;
}

class Chain : public ::testing::Test {
  protected:
    // One deployment is built from the default table before the suite's tests and shared by all of
    // them. Tests that need another table build their own Deployment instead.
    static void SetUpTestSuite() { deployment_.emplace(Deployment::FromStageTable(Table())); }
    static void TearDownTestSuite() { deployment_.reset(); }
    static const Deployment& Program() { return *deployment_; }

  private:
    // Kept in an optional so it can be built in SetUpTestSuite and destroyed in TearDownTestSuite.
    // Program() dereferences it, so it holds only while the suite is running.
    static std::optional<Deployment> deployment_;
};
std::optional<Deployment> Chain::deployment_;

TEST_F(Chain, EveryFinalCodeGivesTheSameVerdict) {
    // Covers codes 0 to 255 inclusive as the 35th code. Each is encoded with Utf8, so codes 128 to
    // 255 arrive as two bytes.
    for (char32_t code = 0; code <= 0xFF; ++code) {
        ExpectRun(Program(), kAnswer + Utf8(code), WithVerdict(),
                  "final code " + std::to_string(code));
    }
}

TEST_F(Chain, CharactersAfterTheThirtyFifthChangeNothing) {
    ExpectRun(Program(), kAnswer + "\r\n", WithVerdict(), "line end after the answer");
    ExpectRun(Program(), kAnswer + "!and then much more\n" + std::string(5000, 'x'), WithVerdict(),
              "long tail");
    // A refused 34th code ends the run, so the characters after it are never read and only the
    // opening line appears.
    ExpectRun(Program(), AnswerWith(34, kNotAccepted) + "!more", OpeningOnly(),
              "rejected, then more");
}

TEST_F(Chain, RejectionAtEveryPositionEndsSilently) {
    for (int position = 1; position <= 34; ++position) {
        ExpectRun(Program(), AnswerWith(position, kNotAccepted) + "!", OpeningOnly(),
                  "rejected at " + std::to_string(position));
    }
    // Table("", "reject") closes the entry gate. Even with no input at all the opening is still
    // written.
    Deployment closed_entry = Deployment::FromStageTable(Table("", "reject"));
    ExpectRun(closed_entry, kAnswer + "!", OpeningOnly(), "entry gate rejects");
    ExpectRun(closed_entry, "", OpeningOnly(), "entry gate rejects, no input");
}

TEST_F(Chain, EndOfInputAfterEveryAcceptedPrefixEndsSilently) {
    // Lengths run from 0 (empty input) through kAnswer.size(). The full answer with no final code
    // still gives only the opening.
    for (std::size_t length = 0; length <= kAnswer.size(); ++length) {
        ExpectRun(Program(), kAnswer.substr(0, length), OpeningOnly(),
                  "input ends after " + std::to_string(length));
    }
}

TEST_F(Chain, CodesAbove255EndTheRunWhereTheyAreRead) {
    for (int position : {1, 2, 12, 17, 20, 33, 34, 35}) {
        for (char32_t code : {U'\u0100', U'\u20AC', U'\U0001F600'}) {
            // Position 35 is the final code, so it is appended after the whole answer instead of
            // replacing one of its characters.
            std::string input =
                position == 35 ? kAnswer + Utf8(code) : AnswerWith(position, Utf8(code));
            ExpectRun(Program(), input + "!", OpeningOnly(),
                      "code " + std::to_string(code) + " at " + std::to_string(position));
        }
    }
}

TEST(ChainCodes, EdgeCodesAndLineEndsPassInEverySubsystem) {
    const std::vector<int> stages = {1, 3, 5, 11, 13, 19, 21, 32, 34};
    std::string extra;
    // Builds lines such as "stage 01: 00 0A 0D FF". Stages below 10 get a leading zero.
    for (int stage : stages) {
        extra += "stage " + std::string(stage < 10 ? "0" : "") + std::to_string(stage) +
                 ": 00 0A 0D FF\n";
    }
    Deployment deployment = Deployment::FromStageTable(Table(extra));
    for (int stage : stages) {
        for (char32_t code : {U'\0', U'\n', U'\r', U'\u00FF'}) {
            std::string what = "code " + std::to_string(code) + " at " + std::to_string(stage);
            ExpectRun(deployment, AnswerWith(stage, Utf8(code)) + "!", WithVerdict(), what);
            // The same code one stage later is not accepted there.
            if (stage < 34) {
                // Skipped at stage 34, because stage 35 reads the final code, which gives the
                // verdict for any code.
                ExpectRun(deployment, AnswerWith(stage + 1, Utf8(code)) + "!", OpeningOnly(),
                          what + ", one stage later");
            }
        }
    }
}

TEST(ChainCodes, AStageAcceptsEachOfItsCodesAndNothingElse) {
    // Stage 05 accepts '4' (from the answer), 'A' and 'b'; stage 21 accepts nothing, since the
    // answer is only 20 characters long.
    std::string short_answer = kAnswer.substr(0, 20);
    // With a 20-character answer in the table, stage 21 accepts no code.
    Deployment deployment =
        Deployment::FromStageTable(Table("stage 05: 41 62\n", "accept", short_answer));
    // The rest of the real answer plus a final code follows. A code wrongly accepted at stage 21
    // would therefore show up as a verdict.
    std::string tail = kAnswer.substr(20) + "!";
    for (char32_t code = 0; code <= 0xFF; ++code) {
        // Stage 21 accepts nothing: every code ends the run there.
        ExpectRun(deployment, short_answer + Utf8(code) + tail, OpeningOnly(),
                  "code " + std::to_string(code) + " at stage 21");
    }
    Deployment several = Deployment::FromStageTable(Table("stage 05: 41 62\n"));
    for (char32_t code = 0; code <= 0xFF; ++code) {
        // '4' is the answer's fifth character; 'A' and 'b' come from the extra table line.
        bool accepted = code == '4' || code == 'A' || code == 'b';
        ExpectRun(several, AnswerWith(5, Utf8(code)) + "!",
                  accepted ? WithVerdict() : OpeningOnly(),
                  "code " + std::to_string(code) + " at stage 5");
    }
}

TEST(ChainMarkers, OnlyTheLengthOfAMarkerLiteralCounts) {
    struct Case {
        const char* name;
        std::string marker;
        bool accepted;
    };
    // Length is counted in UTF-16 code units. Eight letters plus one astral character make 8 + 2 =
    // 10 units and are accepted; nine letters plus one make 11 units and are refused.
    const std::vector<Case> cases = {
        {"empty", "", false},
        {"nine letters", "abcdefghi", false},
        {"eleven letters", "abcdefghijk", false},
        {"ten letters", "abcdefghij", true},
        {"ten spaces", "          ", true},
        {"nine characters, one outside the basic plane", "abcdefgh\xF0\x9F\x98\x80", true},
        {"ten characters, one outside the basic plane", "abcdefghi\xF0\x9F\x98\x80", false},
    };
    for (const Case& c : cases) {
        // The gate of stage 12 for the answer's twelfth character ('b', code 62).
        Deployment deployment = Deployment::FromStageTable(Table("marker 12 62: " + c.marker));
        ExpectRun(deployment, kAnswer + "!", c.accepted ? WithVerdict() : OpeningOnly(), c.name);
    }
    // A five-character marker on the entry gate refuses the run even though the table is built
    // with "accept".
    Deployment entry = Deployment::FromStageTable(Table("marker 00 00: short", "accept"));
    ExpectRun(entry, kAnswer + "!", OpeningOnly(), "entry gate with a short marker");
    // Stage 00 reads no code, so its gate for '0' (30) is never used: input starting with "0"
    // still ends at the entry gate.
    Deployment unused = Deployment::FromStageTable(Table("marker 00 30: exactly10!", "reject"));
    ExpectRun(unused, "0" + kAnswer + "!", OpeningOnly(), "gates of stage 00 other than the entry");
}

}  // namespace
}  // namespace quorvel::testing
