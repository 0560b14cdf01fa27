// Runs the built quorvel-metadata through the shell (POSIX hosts only).
#ifndef _WIN32

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tools/metadata_builder/metadata_writer.h"
#include "tools/metadata_builder/stage_table_parser.h"

namespace quorvel::builder {
namespace {

namespace fs = std::filesystem;

// 34 characters: one for each stage from 01 to 34, so that the chain can be passed.
const std::string kSecret = "Zq7SecretQ4wXk9Jv2Lm8Rt5Yb3Hn6Pc1D";
const std::string kTable = "opening: Hi\nverdict: Bye\nentry: accept\nanswer: " + kSecret + "\n";

using testing::ReadFile;
using testing::WriteFile;

// Appends a space and `text` quoted for the shell. Built by appending alone: GCC 12 at -O3
// reports a false -Wrestrict on `" " + std::string` (GCC bug 105329).
void AppendQuoted(std::string& command, const std::string& text) {
    command += " '";
    for (char c : text) {
        if (c == '\'') {
            command += "'\\''";
        } else {
            command += c;
        }
    }
    command += '\'';
}

class MetadataCli : public ::testing::Test {
  protected:
    struct Run {
        int exit_code;
        std::string out;
        std::string err;
    };

    void SetUp() override {
        fs::remove_all(root_);
        fs::create_directories(work_);
    }
    void TearDown() override { fs::remove_all(root_); }

    Run RunTool(const std::vector<std::string>& arguments) const {
        std::string command;
        AppendQuoted(command, QUORVEL_METADATA_TOOL);
        for (const std::string& argument : arguments) {
            AppendQuoted(command, argument);
        }
        const fs::path out = root_ / "stdout";
        const fs::path err = root_ / "stderr";
        command += " >";
        AppendQuoted(command, out.string());
        command += " 2>";
        AppendQuoted(command, err.string());
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << command;
        return {WEXITSTATUS(status), ReadFile(out), ReadFile(err)};
    }

    // The names in the work folder.
    std::set<std::string> WorkFiles() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(work_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    // One folder a test and a process, so that tests may run side by side.
    fs::path root_ = fs::temp_directory_path() /
                     ("quorvel-metadata-" +
                      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                      "-" + std::to_string(::getpid()));
    fs::path work_ = root_ / "work";  // only the files under test; the output streams go beside it
    fs::path table_ = work_ / "table.txt";
    fs::path output_ = work_ / "out.bin";
};

TEST_F(MetadataCli, WrongArgumentCountPrintsUsageAndExits2) {
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {table_.string()}, {table_.string(), output_.string(), "extra"}};
    for (const auto& arguments : argument_lists) {
        const Run run = RunTool(arguments);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err.rfind("usage: quorvel-metadata STAGE_TABLE OUTPUT", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(MetadataCli, WritesWhatTheLibraryMakesAndPrintsNothing) {
    WriteFile(table_, kTable);
    WriteFile(output_, "an older file");
    const Run run = RunTool({table_.string(), output_.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");

    const auto parsed = ParseStageTable(kTable);
    ASSERT_TRUE(std::holds_alternative<StageTableData>(parsed));
    const std::vector<std::uint8_t> expected = WriteMetadata(std::get<StageTableData>(parsed));
    const std::string written = ReadFile(output_);
    EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()), expected);
    EXPECT_EQ(WorkFiles(), (std::set<std::string>{"table.txt", "out.bin"}));
}

TEST_F(MetadataCli, WarnsOfTheFirstStageThatAcceptsNothingAndWritesTheFileAllTheSame) {
    const std::string head = "opening: Hi\nverdict: Bye\n";
    const std::string short_answer = kSecret.substr(0, kSecret.size() - 1);
    const std::string one_short = head + "entry: accept\nanswer: " + short_answer + "\n";
    char fifth[3];  // the fifth answer character, the only code that stage 05 accepts
    std::snprintf(fifth, sizeof fifth, "%02X", static_cast<unsigned char>(kSecret[4]));
    const struct {
        const char* name;
        std::string table;
        const char* warned_stage;  // nullptr: no warning
    } cases[] = {
        {"answer one character short", one_short, "34"},
        {"no answer", head + "entry: accept\n", "01"},
        {"a marker refuses stage 05's code", one_short + "marker 05 " + fifth + ": x\n", "05"},
        {"a stage line supplies the last stage", one_short + "stage 34: 41\n", nullptr},
        {"a marker supplies the last stage", one_short + "marker 34 41: 0123456789\n", nullptr},
        {"entry rejects", head + "entry: reject\nanswer: " + short_answer + "\n", nullptr},
        {"a marker refuses the entry", one_short + "marker 00 00: x\n", nullptr},
        {"every stage accepts", kTable, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(table_, c.table);
        fs::remove(output_);
        const Run run = RunTool({table_.string(), output_.string()});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "");
        std::string expected_err;
        if (c.warned_stage != nullptr) {
            expected_err = table_.string() + ": warning: stage " + c.warned_stage +
                           " accepts no code, so no input can reach the verdict; the file is "
                           "written all the same ('entry: reject' builds a deployment that "
                           "refuses every input on purpose)\n";
        }
        EXPECT_EQ(run.err, expected_err);
        // Not a piece of the answer, beyond the table's name.
        const std::string message =
            run.err.substr(std::min(run.err.size(), table_.string().size()));
        for (std::size_t at = 0; at + 4 <= kSecret.size(); ++at) {
            EXPECT_EQ(message.find(kSecret.substr(at, 4)), std::string::npos) << message;
        }

        const auto parsed = ParseStageTable(c.table);
        ASSERT_TRUE(std::holds_alternative<StageTableData>(parsed));
        const std::string written = ReadFile(output_);
        EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()),
                  WriteMetadata(std::get<StageTableData>(parsed)));
    }
}

TEST_F(MetadataCli, ParseErrorNamesFileAndLineAndLeavesOutputAlone) {
    WriteFile(table_, kTable + "# fine\nstage 05: " + kSecret + "\n");
    for (const bool older_output : {false, true}) {
        SCOPED_TRACE(older_output);
        if (older_output) {
            WriteFile(output_, "an older file");
        }
        const Run run = RunTool({table_.string(), output_.string()});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err.rfind(table_.string() + ":6: ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find(kSecret), std::string::npos);
        EXPECT_EQ(run.out, "");
        if (older_output) {
            EXPECT_EQ(ReadFile(output_), "an older file");
            EXPECT_EQ(WorkFiles(), (std::set<std::string>{"table.txt", "out.bin"}));
        } else {
            EXPECT_EQ(WorkFiles(), std::set<std::string>{"table.txt"});
        }
    }
}

TEST_F(MetadataCli, UnreadableTableNamesIt) {
    for (const fs::path& table : {work_ / "absent.txt", work_}) {
        const Run run = RunTool({table.string(), output_.string()});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err.rfind(table.string() + ": ", 0), 0u) << run.err;
        EXPECT_FALSE(fs::exists(output_));
    }
}

TEST_F(MetadataCli, UnwritableOutputNamesItAndLeavesNoTemporaryFile) {
    WriteFile(table_, kTable);
    fs::create_directory(work_ / "folder");
    for (const fs::path& output : {work_ / "missing" / "out.bin", work_ / "folder"}) {
        const Run run = RunTool({table_.string(), output.string()});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err.rfind(output.string() + ": ", 0), 0u) << run.err;
        EXPECT_EQ(run.err.find(kSecret), std::string::npos);
        EXPECT_EQ(WorkFiles(), (std::set<std::string>{"table.txt", "folder"}));
        EXPECT_TRUE(fs::is_empty(work_ / "folder"));
    }
}

}  // namespace
}  // namespace quorvel::builder

#else  // _WIN32

#include <gtest/gtest.h>

TEST(MetadataCli, RunsOnPosixHostsOnly) {
    GTEST_SKIP() << "these tests start the tool through a POSIX shell by its host path; the "
                    "Windows build runs the same tool during the build, for its deployment";
}

#endif  // _WIN32
