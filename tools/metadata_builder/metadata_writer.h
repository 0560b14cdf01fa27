// Lays out the runtime's metadata file for a stage table: the assembly "quorvel_framework.dll"
// with the class Quorvel.Program, its 9,252 methods in the executable's order, and its 8,962
// string literals.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "stage_table_data.h"

namespace quorvel::builder {

std::vector<std::uint8_t> WriteMetadata(const StageTableData& table);

// The size in bytes of the file that WriteMetadata makes for `table`, or nothing when that file
// would not fit the format, whose sizes and offsets are 32-bit. Asked before the file is made.
std::optional<std::uint32_t> MetadataFileSize(const StageTableData& table);

// The same for any table whose 8,962 literals hold `literal_code_units` UTF-16 code units in all:
// the layout is fixed but for the literals' text.
std::optional<std::uint32_t> MetadataFileSize(std::uint64_t literal_code_units);

}  // namespace quorvel::builder
