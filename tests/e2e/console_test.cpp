// A Windows build at a real console: its code pages, set with chcp, decide how typed input is
// read and how output is written. Run under Wine, whose console on a terminal is the user's.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/e2e/stage_tables.h"

namespace quorvel::testing {
namespace {

// What a terminal shows, without its control sequences (Wine's console hides and shows the
// cursor around each line it draws).
std::string WithoutControlSequences(const std::string& shown) {
    std::string text;
    for (std::size_t at = 0; at < shown.size(); ++at) {
        if (shown.compare(at, 2, "\x1b[") != 0) {
            text += shown[at];
            continue;
        }
        // ESC [, parameters, and one letter that ends the sequence.
        at += 2;
        while (at < shown.size() && !std::isalpha(static_cast<unsigned char>(shown[at]))) {
            ++at;
        }
    }
    return text;
}

TEST(WindowsConsole, CodePagesDecideHowTypedInputIsReadAndOutputWritten) {
    if (!IsUnderWine()) {
        GTEST_SKIP() << "consoles with code pages are Windows': this is a POSIX build";
    }
    // "é" is U+00E9: C3 A9 in UTF-8, 82 in code page 437. The terminal speaks UTF-8; the console
    // turns what is typed into its input code page and what the program writes back from its
    // output code page.
    const std::string answer = AnswerWith(7, "\xC3\xA9");
    const Deployment deployment = Deployment::FromStageTable(Table("", "accept", answer));
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* code_page;
        std::string shown;
    } cases[] = {
        // UTF-8, whose encoding has a preamble: output begins with it.
        {"65001", bom + Lines({kOpening, answer, kVerdict})},
        // No preamble; the program reads é as the byte 82, which 437 decodes to U+00E9.
        {"437", Lines({kOpening, answer, kVerdict})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("code page ") + c.code_page);
        std::vector<std::string> command = LaunchPrefix();
        command.insert(command.begin(), {"/usr/bin/env", "LC_ALL=C.UTF-8"});
        command.insert(command.end(), {"cmd", "/c",
                                       std::string("chcp ") + c.code_page + " >nul & " +
                                           Deployment::ProgramsName(deployment.ProgramPath())});
        RunResult run;
        // Now and then Wine fails to start a program at all: it shows nothing and ends with a
        // nonzero code, which the program never does. Such a run is tried again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            run = RunOnTerminal(command, kOpening + "\r\n", answer + "\r", 120);
            if (run.exit_code <= 0 || !WithoutControlSequences(run.output).empty()) {
                break;
            }
        }
        ASSERT_FALSE(run.timed_out) << run.output;
        EXPECT_EQ(run.exit_code, 0);
        // The middle line is the console's echo of what was typed.
        EXPECT_EQ(WithoutControlSequences(run.output), c.shown) << run.output;
    }
}

}  // namespace
}  // namespace quorvel::testing
