// Whole files for the tests: what a test writes for the program and reads back from it, and the
// metadata file the builder makes of a stage table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::testing {

// Writes the bytes as the whole file, making its folders; throws when that fails.
void WriteFile(const std::string& path, const std::string& bytes);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The metadata file for a stage-table text, as the builder makes it; throws on a table the
// builder refuses.
std::string MetadataFor(const std::string& stage_table);

// The metadata file with its checksum made to fit its bytes again: a test that damages a field
// on purpose uses it so that the file reaches the check of that field, past the checksum's.
std::string Resummed(std::string file);
std::vector<std::uint8_t> Resummed(std::vector<std::uint8_t> file);

}  // namespace quorvel::testing
