/*
 * Writes and reads whole files for the tests, turns stage-table text into metadata bytes through
 * the builder's parser and writer, and refits a metadata file's checksum in place. Both Resummed
 * overloads hand their own copy to Resum, which leaves a file shorter than the header unchanged.
 */
#include "files.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <variant>
#include <vector>

#include "runtime/vm/checksum.h"
#include "runtime/vm/metadata_format.h"
#include "tools/metadata_builder/metadata_writer.h"
#include "tools/metadata_builder/stage_table_parser.h"

namespace quorvel::testing {
namespace {

namespace md = runtime::metadata;

void Resum(std::uint8_t* file, std::size_t size) {
    if (size < sizeof(md::Header)) {
        return;  // no checksum to fix
    }
    md::StoreFileChecksum({file, size});
}

}  // namespace

void WriteFile(const std::string& path, const std::string& bytes) {
    // Making the parent folders first lets a test write into a folder that does not exist yet;
    // checking the stream after the write catches a failed open as well as a failed write.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads the same as an empty one.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string MetadataFor(const std::string& stage_table) {
    auto parsed = builder::ParseStageTable(stage_table);
    // A parse error becomes an exception naming the table line the parser blames.
    if (auto* error = std::get_if<builder::ParseError>(&parsed)) {
        throw std::runtime_error("stage table line " + std::to_string(error->line) + ": " +
                                 error->message);
    }
    std::vector<std::uint8_t> bytes =
        builder::WriteMetadata(std::get<builder::StageTableData>(parsed));
    return {bytes.begin(), bytes.end()};
}

std::string Resummed(std::string file) {
    // The string is taken by value, so the caller's copy keeps its old checksum; its bytes are
    // summed in place as unsigned bytes.
    Resum(reinterpret_cast<std::uint8_t*>(file.data()), file.size());
    return file;
}

std::vector<std::uint8_t> Resummed(std::vector<std::uint8_t> file) {
    Resum(file.data(), file.size());
    return file;
}

}  // namespace quorvel::testing
