#include "deployment.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <variant>

#include "tools/metadata_builder/metadata_writer.h"
#include "tools/metadata_builder/stage_table_parser.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

// The program under test: the one this suite was built with, unless QUORVEL_TEST_PROGRAM names
// another (a Windows build, say), started through the words of QUORVEL_TEST_LAUNCHER (say,
// "wine").
std::string ProgramUnderTest() {
    const char* program = std::getenv("QUORVEL_TEST_PROGRAM");
    return program != nullptr && *program != '\0' ? program : QUORVEL_PROGRAM;
}

std::vector<std::string> LaunchPrefix() {
    std::vector<std::string> words;
    if (const char* launcher = std::getenv("QUORVEL_TEST_LAUNCHER")) {
        std::istringstream in(launcher);
        for (std::string word; in >> word;) {
            words.push_back(word);
        }
    }
    return words;
}

}  // namespace

Deployment::Deployment() : folder_(std::make_shared<TemporaryFolder>()) {
    fs::path program = ProgramUnderTest();
    fs::copy_file(program, fs::path(Folder()) / program.filename());
}

Deployment Deployment::FromStageTable(const std::string& stage_table) {
    return WithMetadata(MetadataFor(stage_table));
}

Deployment Deployment::WithMetadata(const std::string& metadata_bytes) {
    Deployment deployment;
    WriteFile(deployment.MetadataPath(), metadata_bytes);
    return deployment;
}

Deployment Deployment::WithoutMetadata() {
    return Deployment();
}

std::string Deployment::MetadataPath() const {
    return (fs::path(Folder()) / "Data" / "Metadata" / "global-metadata.dat").string();
}

std::string Deployment::ProgramPath() const {
    return (fs::path(Folder()) / fs::path(ProgramUnderTest()).filename()).string();
}

RunResult Deployment::Run(const RunOptions& options) const {
    return testing::Run(LaunchPrefix(), ProgramPath(), options);
}

RunResult Deployment::Run(const std::string& input) const {
    RunOptions options;
    options.input = input;
    return Run(options);
}

std::string MetadataFor(const std::string& stage_table) {
    auto parsed = builder::ParseStageTable(stage_table);
    if (auto* error = std::get_if<builder::ParseError>(&parsed)) {
        throw std::runtime_error("stage table line " + std::to_string(error->line) + ": " +
                                 error->message);
    }
    std::vector<std::uint8_t> bytes =
        builder::WriteMetadata(std::get<builder::StageTableData>(parsed));
    return {bytes.begin(), bytes.end()};
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

}  // namespace quorvel::testing
