#include "deployment.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <variant>

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

// The program under test: the one this suite was built with, unless QUORVEL_TEST_PROGRAM names
// another. A Windows program (.exe) is started through Wine, with its diagnostics off.
std::string ProgramUnderTest() {
    const char* program = std::getenv("QUORVEL_TEST_PROGRAM");
    return program != nullptr && *program != '\0' ? program : QUORVEL_PROGRAM;
}

}  // namespace

std::vector<std::string> LaunchPrefix() {
    if (fs::path(ProgramUnderTest()).extension() == ".exe") {
        return {"/usr/bin/env", "WINEDEBUG=-all", "wine"};
    }
    return {};
}

Deployment::Deployment(const std::string& folder_name)
    : root_(std::make_shared<TemporaryFolder>()),
      folder_path_(folder_name.empty() ? root_->Path() : root_->Path() + "/" + folder_name) {
    fs::create_directories(folder_path_);
    fs::path program = ProgramUnderTest();
    fs::copy_file(program, fs::path(Folder()) / program.filename());
}

Deployment Deployment::FromStageTable(const std::string& stage_table,
                                      const std::string& folder_name) {
    Deployment deployment(folder_name);
    WriteFile(deployment.MetadataPath(), MetadataFor(stage_table));
    return deployment;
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

std::string Deployment::ProgramsName(const std::string& host_path) {
    if (LaunchPrefix().empty()) {
        return host_path;
    }
    // Under Wine the host's root is drive Z:, and paths are written the Windows way.
    std::string path = "Z:" + host_path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string Deployment::ProgramPath() const {
    return (fs::path(Folder()) / fs::path(ProgramUnderTest()).filename()).string();
}

RunResult Deployment::Run(const RunOptions& options) const {
    RunResult result = testing::Run(LaunchPrefix(), ProgramPath(), options);
    // Now and then Wine fails to start a program at all: it ends with a nonzero code and has
    // written nothing, which the program itself never does. Such a run is tried again.
    for (int attempt = 1; attempt < 3 && IsUnderWine() && result.exit_code > 0 &&
                          result.output.empty() && options.output_kind == OutputKind::Captured;
         ++attempt) {
        std::cerr << "Wine did not start the program (exit code " << result.exit_code
                  << "); trying again. It said: " << result.errors << "\n";
        result = testing::Run(LaunchPrefix(), ProgramPath(), options);
    }
    return result;
}

RunResult Deployment::Run(const std::string& input) const {
    RunOptions options;
    options.input = input;
    return Run(options);
}

bool IsUnderWine() {
    return !LaunchPrefix().empty();
}

bool EndedCleanly(const RunResult& result) {
    return result.signal == 0 && !result.timed_out &&
           result.errors.find("Sanitizer") == std::string::npos &&
           result.errors.find("runtime error:") == std::string::npos;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

}  // namespace quorvel::testing
