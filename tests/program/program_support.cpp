/*
 * Builds stage tables, turns them into metadata bound to the runtime, and runs Main against the
 * fake platform. A Load must come before RunMain, whose input is reset on each call.
 */
#include "program_support.h"

#include <gtest/gtest.h>

#include <memory>

#include "runtime/vm/runtime.h"
#include "stages/stage_pattern.h"
#include "tests/program/fake_platform.h"
#include "tools/metadata_builder/metadata_writer.h"

namespace quorvel::testing {

builder::StageTableData TableAccepting(const std::u16string& answer) {
    builder::StageTableData table;
    table.opening = u"Opening";
    table.verdict = u"Verdict";
    for (auto& stage : table.markers) {
        stage.fill(u"x");
    }
    table.markers[0][0] = u"entry-gate";
    // The k-th character of the answer opens its gate at stage k+1, so "0..." sets
    // markers[1][u'0'] to "accepted!!".
    for (std::size_t k = 0; k < answer.size(); ++k) {
        table.markers[k + 1][answer[k]] = u"accepted!!";
    }
    return table;
}

void Load(const builder::StageTableData& table, const char* domain_name) {
    // The runtime reads the metadata in place, so every loaded file is kept to the end.
    static std::vector<std::unique_ptr<std::vector<std::uint8_t>>> kept;
    kept.push_back(std::make_unique<std::vector<std::uint8_t>>(builder::WriteMetadata(table)));
    auto problem =
        runtime::InitializeFromBytes(*kept.back(), domain_name, runtime::ProgramCodeRegistry());
    ASSERT_FALSE(problem.has_value()) << *problem;
}

Outcome RunMain(std::vector<std::int32_t> codes) {
    fake_platform::SetInput(std::move(codes));
    // Starts as Verdict, so a Main that returns normally stays one. Only a caught Terminated or
    // ArgumentOutOfRangeException changes the end, and reads and lines are taken whatever the end
    // was.
    Outcome outcome{Outcome::End::Verdict, 0, {}, {}, 0};
    try {
        Quorvel::Program::Main();
    } catch (const fake_platform::Terminated& terminated) {
        outcome.end = Outcome::End::Rejected;
        outcome.exit_code = terminated.exit_code;
    } catch (const corlib::ArgumentOutOfRangeException& failure) {
        outcome.end = Outcome::End::OutOfRange;
        outcome.raising_method = failure.RaisingMethod();
    }
    outcome.reads = fake_platform::Reads();
    outcome.lines = fake_platform::LinesWritten();
    return outcome;
}

std::vector<std::int32_t> Codes(const std::u16string& text) {
    return {text.begin(), text.end()};
}

}  // namespace quorvel::testing
