// What the executable holds of the managed program: the metadata tables its code was compiled
// for (names, assemblies, classes and methods) and the code of each method. At start-up the
// runtime takes a metadata file only when its tables are exactly these, and binds each method of
// the metadata to its code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "metadata_format.h"

namespace quorvel::runtime {

using MethodPointer = void (*)();

struct CodeRegistry {
    std::span<const char> names;
    std::span<const metadata::AssemblyRecord> assemblies;
    std::span<const metadata::ClassRecord> classes;
    std::span<const metadata::MethodRecord> methods;
    // The index of the method of that name; every name is the name of one method at most.
    std::optional<std::uint32_t> (*method_named)(std::string_view name);
    // How many string literals the methods need: one past the highest they name.
    std::uint32_t literal_count;
    // The code of a method, by its index in the methods table.
    MethodPointer (*method_pointer)(std::uint32_t index);
};

// Defined by the managed program that is linked into the executable.
const CodeRegistry& ProgramCodeRegistry();

}  // namespace quorvel::runtime
