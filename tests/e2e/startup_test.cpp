// Start-up as a deployer meets it: the metadata file missing, unreadable or damaged, arguments,
// working folders, and standard streams that are closed or fail.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "runtime/vm/metadata_format.h"
#include "tests/e2e/stage_tables.h"

namespace quorvel::testing {
namespace {

namespace md = runtime::metadata;

md::Header HeaderOf(const std::string& file) {
    md::Header header;
    std::memcpy(&header, file.data(), sizeof header);
    return header;
}

std::string WithHeader(std::string file, const md::Header& header) {
    std::memcpy(file.data(), &header, sizeof header);
    return file;
}

TEST(StartUp, MissingMetadataFileIsReportedWithItsFullPath) {
    Deployment deployment = Deployment::WithoutMetadata();
    RunResult result = deployment.Run(kAnswer + "!");
    EXPECT_EQ(result.output, "[libil2cpp] ERROR: Could not open " +
                                 Deployment::ProgramsName(deployment.MetadataPath()) + "\n");
    EXPECT_EQ(result.exit_code, 1);

    Deployment folder = Deployment::WithoutMetadata();
    std::filesystem::create_directories(folder.MetadataPath());
    result = folder.Run(kAnswer + "!");
    EXPECT_EQ(result.output, "[libil2cpp] ERROR: Could not open " +
                                 Deployment::ProgramsName(folder.MetadataPath()) + "\n");
    EXPECT_EQ(result.exit_code, 1);
}

TEST(StartUp, DamagedMetadataStopsWithOneLineSayingWhatIsWrong) {
    const std::string good = MetadataFor(Table());
    const md::Header header = HeaderOf(good);
    auto with = [&](auto change) {
        md::Header h = header;
        change(h);
        return WithHeader(good, h);
    };
    std::string renamed = good;
    std::size_t main_name = renamed.rfind("Main");
    renamed[main_name] = 'X';

    struct Case {
        const char* name;
        std::string file;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"empty", "", "empty"},
        {"cut inside the header", good.substr(0, 30), "cut short"},
        {"cut in the middle", good.substr(0, good.size() / 2), "cut short"},
        {"one byte short", good.substr(0, good.size() - 1), "cut short"},
        {"bytes after its end", good + "extra", "after its end"},
        {"wrong magic", "XXXX" + good.substr(4), "magic"},
        {"wrong version", with([](md::Header& h) { h.version = 7; }), "version 7"},
        {"section outside the file", with([](md::Header& h) { h.methods.size += 1000; }),
         "outside the file"},
        {"literal offset outside the file", with([](md::Header& h) { h.literal_data.size = 2; }),
         "outside the file"},
        {"methods not the executable's", renamed, "where the executable has \"Main\""},
    };
    for (const Case& c : cases) {
        Deployment deployment = Deployment::WithMetadata(c.file);
        RunResult result = deployment.Run(kAnswer + "!");
        std::string prefix = "[libil2cpp] ERROR: Invalid metadata file " +
                             Deployment::ProgramsName(deployment.MetadataPath()) + ": ";
        EXPECT_EQ(result.output.rfind(prefix, 0), 0u) << c.name << ": " << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << c.name << ": " << result.output;
        EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << c.name;
        EXPECT_EQ(result.exit_code, 1) << c.name;
        EXPECT_TRUE(EndedCleanly(result)) << c.name << "\n" << result.errors;
    }
}

TEST(StartUp, ArgumentsAndTheWorkingFolderChangeNothing) {
    Deployment deployment = Deployment::FromStageTable(Table());
    TemporaryFolder elsewhere;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--help"}, {"a", "b c", ""}}) {
        for (const std::string& folder : {std::string(), elsewhere.Path(), std::string("/")}) {
            RunOptions options;
            options.input = kAnswer + "!";
            options.arguments = arguments;
            options.working_directory = folder;
            RunResult result = deployment.Run(options);
            EXPECT_EQ(result.output, WithVerdict())
                << arguments.size() << " arguments in " << folder;
            EXPECT_EQ(result.exit_code, 0);
        }
    }
}

TEST(StartUp, FindsItsMetadataInAFolderWithSpacesAndLettersBeyondAscii) {
    Deployment deployment = Deployment::FromStageTable(Table(), "Quorvel Prüfung – Ærø 試験");
    RunResult result = deployment.Run(kAnswer + "!");
    EXPECT_EQ(result.output, WithVerdict());
    EXPECT_EQ(result.exit_code, 0);

    std::filesystem::remove(deployment.MetadataPath());
    result = deployment.Run(kAnswer + "!");
    EXPECT_EQ(result.output, "[libil2cpp] ERROR: Could not open " +
                                 Deployment::ProgramsName(deployment.MetadataPath()) + "\n");
    EXPECT_EQ(result.exit_code, 1);
}

TEST(StartUp, StandardOutputThatCannotBeWrittenStillEndsWithZero) {
    Deployment deployment = Deployment::FromStageTable(Table());
    for (OutputKind kind : {OutputKind::Closed, OutputKind::ReaderGone, OutputKind::Full}) {
        RunOptions options;
        options.input = kAnswer + "!";
        options.output_kind = kind;
        RunResult result = deployment.Run(options);
        EXPECT_TRUE(EndedCleanly(result)) << static_cast<int>(kind) << "\n" << result.errors;
        EXPECT_EQ(result.exit_code, 0) << static_cast<int>(kind);
    }
}

TEST(StartUp, OutputAppendedToAFileFollowsWhatItHeld) {
    Deployment deployment = Deployment::FromStageTable(Table());
    RunOptions options;
    options.input = kAnswer + "!";
    options.output_kind = OutputKind::Appended;
    options.existing_output = "earlier line\n";
    RunResult result = deployment.Run(options);
    EXPECT_EQ(result.output, "earlier line\n" + WithVerdict());
    EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
}  // namespace quorvel::testing
