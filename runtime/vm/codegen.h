// What the compiled managed code uses of the runtime beyond the class library: the string
// literals that the metadata binds to its methods.
#pragma once

#include <cstdint>

#include "metadata_format.h"
#include "runtime/corlib/managed_string.h"

namespace quorvel::runtime::codegen {

// Set when the metadata is bound at start-up; read-only afterwards.
struct BoundLiterals {
    const metadata::MethodRecord* methods = nullptr;
    const metadata::LiteralRecord* literals = nullptr;
    const std::uint8_t* data = nullptr;
};
extern BoundLiterals g_bound_literals;

// The string literal of a method that uses one (checked when the metadata was loaded).
inline corlib::String StringLiteral(std::uint32_t method_index) {
    const metadata::LiteralRecord& literal =
        g_bound_literals.literals[g_bound_literals.methods[method_index].literal];
    return {reinterpret_cast<const char16_t*>(g_bound_literals.data + literal.offset),
            static_cast<std::int32_t>(literal.length)};
}

}  // namespace quorvel::runtime::codegen
