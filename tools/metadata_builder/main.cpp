// quorvel-metadata STAGE_TABLE OUTPUT
//
// Builds the runtime's metadata file from a stage table. OUTPUT is replaced in one step (written
// next to it under another name, then renamed over it), so a failed run leaves it as it was.
// Nothing of the table's content is ever printed: it is the deployment's secret. A run that
// succeeds prints nothing, or one warning when the table builds a chain that no input can pass.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "metadata_writer.h"
#include "stage_table_parser.h"

namespace {

namespace fs = std::filesystem;
using quorvel::builder::ParseError;
using quorvel::builder::ParseStageTable;
using quorvel::builder::StageBlockingTheVerdict;
using quorvel::builder::StageTableData;
using quorvel::builder::WriteMetadata;

// A message when it fails, nothing when it works.
using Problem = std::optional<std::string>;

Problem ReadWhole(const fs::path& path, std::string& text) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        return "is a folder, not a file";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (fs::status(path, error).type() == fs::file_type::not_found) {
            return "no such file";
        }
        return "cannot open for reading";
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return "cannot read";
    }
    return std::nullopt;
}

// A name next to `output` that nothing uses yet.
fs::path TemporaryNextTo(const fs::path& output) {
    auto tag =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    for (;;) {
        fs::path name = output.filename();
        name += ".tmp-" + std::to_string(tag % 1'000'000'000u);
        fs::path candidate = output.parent_path() / name;
        std::error_code error;
        if (!fs::exists(candidate, error) && !error) {
            return candidate;
        }
        tag = tag * 6364136223846793005u + 1442695040888963407u;
    }
}

Problem WriteReplacing(const fs::path& output, const std::vector<std::uint8_t>& bytes) {
    const fs::path temporary = TemporaryNextTo(output);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
        return "cannot create a temporary file in its folder";
    }
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    std::error_code ignored;
    if (!out) {
        fs::remove(temporary, ignored);
        return "cannot write the temporary file";
    }
    std::error_code error;
    fs::rename(temporary, output, error);
    if (error) {
        fs::remove(temporary, ignored);
        return "cannot replace: " + error.message();
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quorvel-metadata STAGE_TABLE OUTPUT\n";
        return 2;
    }
    const std::string table_name = argv[1];
    const std::string output_name = argv[2];

    std::string text;
    if (Problem problem = ReadWhole(fs::path(table_name), text)) {
        std::cerr << table_name << ": " << *problem << '\n';
        return 1;
    }
    const std::variant<StageTableData, ParseError> parsed = ParseStageTable(text);
    if (const auto* error = std::get_if<ParseError>(&parsed)) {
        std::cerr << table_name << ':' << error->line << ": " << error->message << '\n';
        return 1;
    }
    const StageTableData& table = std::get<StageTableData>(parsed);
    if (Problem problem = WriteReplacing(fs::path(output_name), WriteMetadata(table))) {
        std::cerr << output_name << ": " << *problem << '\n';
        return 1;
    }
    // The file is valid (a stage that accepts nothing is allowed), but the deployer most likely
    // meant the chain to be passable: a short answer leaves the last stages without a code.
    if (const std::optional<int> stage = StageBlockingTheVerdict(table)) {
        std::cerr << table_name << ": warning: stage " << (*stage < 10 ? "0" : "") << *stage
                  << " accepts no code, so no input can reach the verdict; the file is written "
                     "all the same ('entry: reject' builds a deployment that refuses every input "
                     "on purpose)\n";
    }
    return 0;
}
