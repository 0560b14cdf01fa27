// Lays out the runtime's metadata file for a stage table: the assembly "quorvel_framework.dll"
// with the class Quorvel.Program, its 9,252 methods in the executable's order, and its 8,962
// string literals.
#pragma once

#include <cstdint>
#include <vector>

#include "stage_table_data.h"

namespace quorvel::builder {

std::vector<std::uint8_t> WriteMetadata(const StageTableData& table);

}  // namespace quorvel::builder
