// What the executable holds of the managed program: the code of every method, in the order of
// the assembly's method table. At start-up the runtime checks the metadata file against it and
// binds each method of the metadata to its code.
#pragma once

#include <cstdint>
#include <span>

namespace quorvel::runtime {

using MethodPointer = void (*)();

struct ClassCode {
    const char* namespace_name;
    const char* name;
};

struct MethodCode {
    const char* name;
    std::uint32_t class_index;  // into CodeRegistry::classes
    std::uint32_t parameter_count;
    bool uses_literal;  // whether the method's code reads the string literal its metadata names
    MethodPointer pointer;
};

struct CodeRegistry {
    const char* assembly_name;
    std::span<const ClassCode> classes;
    std::span<const MethodCode> methods;
};

// Defined by the managed program that is linked into the executable.
const CodeRegistry& ProgramCodeRegistry();

}  // namespace quorvel::runtime
