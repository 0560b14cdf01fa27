// What the executable holds of the managed program: the metadata tables its code was compiled
// for and the code of each method. At start-up the runtime takes a metadata file only when its
// tables are exactly these, and binds each method of the metadata to its code.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "metadata_format.h"

namespace quorvel::runtime {

using MethodPointer = void (*)();

struct CodeRegistry {
    // The names pool up to the first method's name, and the whole pool's size in bytes.
    std::string_view type_names;
    std::uint32_t names_size;
    std::span<const metadata::AssemblyRecord> assemblies;
    std::span<const metadata::ClassRecord> classes;
    std::uint32_t method_count;
    // How many string literals the methods need: one past the highest they name.
    std::uint32_t literal_count;
    // The program's record of a method, and its name.
    metadata::MethodRecord (*method_record)(std::uint32_t index);
    std::string (*method_name)(std::uint32_t index);
    // The first method whose record, or whose name in the names pool, is not the program's;
    // method_count when every one is. Given method_count records and names_size bytes of names.
    std::uint32_t (*first_foreign_method)(std::span<const metadata::MethodRecord> methods,
                                          std::span<const char> names);
    // The index of the method of that name; every name is the name of one method at most.
    std::optional<std::uint32_t> (*method_named)(std::string_view name);
    // The code of a method, by its index in the methods table.
    MethodPointer (*method_pointer)(std::uint32_t index);
};

// Defined by the managed program that is linked into the executable.
const CodeRegistry& ProgramCodeRegistry();

}  // namespace quorvel::runtime
