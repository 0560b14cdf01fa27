// quorvel-metadata STAGE_TABLE OUTPUT
//
// Builds the runtime's metadata file from a stage table. OUTPUT is replaced in one step (written
// in its folder under another name, flushed to the disk, then renamed over it), so a failed run
// leaves it as it was; the table itself is never written over. Nothing of the table's content is
// ever printed: it is the deployment's secret. A run that succeeds prints nothing, or one warning
// when the table builds a chain that no input can pass.
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <variant>

#include "files.h"
#include "metadata_writer.h"
#include "stage_table_parser.h"

namespace {

using quorvel::builder::FileIdentity;
using quorvel::builder::MetadataFileSize;
using quorvel::builder::ParseError;
using quorvel::builder::ParseStageTable;
using quorvel::builder::Problem;
using quorvel::builder::ReadWholeFile;
using quorvel::builder::ReplaceOutput;
using quorvel::builder::StageBlockingTheVerdict;
using quorvel::builder::StageTableData;
using quorvel::builder::WriteMetadata;

int Build(const std::string& table_name, const std::string& output_name) {
    std::string text;
    FileIdentity table_file;
    if (Problem problem = ReadWholeFile(table_name, text, table_file)) {
        std::cerr << table_name << ": " << *problem << '\n';
        return 1;
    }
    const std::variant<StageTableData, ParseError> parsed = ParseStageTable(text);
    if (const auto* error = std::get_if<ParseError>(&parsed)) {
        std::cerr << table_name << ':' << error->line << ": " << error->message << '\n';
        return 1;
    }
    const StageTableData& table = std::get<StageTableData>(parsed);
    if (!MetadataFileSize(table)) {
        std::cerr << table_name
                  << ": its texts are too long: the metadata file would be larger than its format "
                     "allows (4 GiB)\n";
        return 1;
    }
    if (Problem problem = ReplaceOutput(output_name, WriteMetadata(table), table_file)) {
        std::cerr << output_name << ": " << *problem << '\n';
        return 1;
    }
    // The file is valid (a stage that accepts nothing is allowed), but the deployer most likely
    // meant the chain to be passable: a short answer leaves the last stages without a code.
    if (const std::optional<int> stage = StageBlockingTheVerdict(table)) {
        std::cerr << table_name << ": warning: ";
        if (*stage == 0) {
            std::cerr << "the entry gate Gate00_00 refuses (its 'marker 00 00' line)";
        } else {
            std::cerr << "stage " << (*stage < 10 ? "0" : "") << *stage << " accepts no code";
        }
        std::cerr << ", so no input can reach the verdict; the file is written all the same ";
        if (table.entry_accepts) {
            std::cerr << "('entry: reject' builds a deployment that refuses every input on "
                         "purpose)\n";
        } else {
            std::cerr << "(the table says 'entry: reject', but its 'marker 00 00' line opens the "
                         "entry gate Gate00_00)\n";
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quorvel-metadata STAGE_TABLE OUTPUT\n";
        return 2;
    }
    // An empty name names no file; the system would only say that it finds none.
    const struct {
        const char* argument;
        const char* what;
    } names[] = {
        {argv[1], "STAGE_TABLE is an empty name; give the path of the stage table to read"},
        {argv[2], "OUTPUT is an empty name; give the path of the metadata file to write"}};
    for (const auto& name : names) {
        if (*name.argument == '\0') {
            std::cerr << "quorvel-metadata: " << name.what << '\n';
            return 2;
        }
    }
    try {
        return Build(argv[1], argv[2]);
    } catch (const std::bad_alloc&) {
        // A table of several GiB: the run still ends with one line, and OUTPUT as it was.
        std::cerr << argv[1] << ": not enough memory to build its metadata file\n";
        return 1;
    }
}
