// What the compiled managed code uses of the runtime beyond the class library: the string
// literals of the metadata file, by their index.
#pragma once

#include <cstdint>

#include "metadata_format.h"
#include "runtime/corlib/managed_string.h"

namespace quorvel::runtime::codegen {

// Set when the metadata is bound at start-up; read-only afterwards.
struct BoundLiterals {
    const metadata::LiteralRecord* literals = nullptr;
    const std::uint8_t* data = nullptr;
};
extern BoundLiterals g_bound_literals;

// A string literal of the program (every index the program uses was checked when the metadata
// was loaded).
inline corlib::String StringLiteral(std::uint32_t literal_index) {
    const metadata::LiteralRecord& literal = g_bound_literals.literals[literal_index];
    return {reinterpret_cast<const char16_t*>(g_bound_literals.data + literal.offset),
            static_cast<std::int32_t>(literal.length)};
}

}  // namespace quorvel::runtime::codegen
