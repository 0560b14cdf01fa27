// The program's part of the metadata file, made at compile time from the form of the stage table:
// the names, the assembly "quorvel_framework.dll", its class Quorvel.Program and the 9,252
// methods in stage-table order, each naming the string literal it uses. The metadata builder
// writes these tables as they are, and the runtime takes a metadata file only when its tables are
// exactly these: the metadata then describes the code the executable holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/vm/metadata_format.h"
#include "stages/stage_table.h"

namespace quorvel::stages {

namespace method_table_detail {

constexpr std::size_t Length(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

constexpr std::size_t NamesSize() {
    std::size_t size = Length(kAssemblyName) + Length(kNamespace) + Length(kProgramClass);
    for (std::uint32_t i = 0; i < kMethodCount; ++i) {
        size += Length(NameOf(i).data());
    }
    return size;
}

}  // namespace method_table_detail

struct MethodTable {
    static constexpr std::size_t kNamesSize = method_table_detail::NamesSize();

    std::array<char, kNamesSize> names{};
    std::array<runtime::metadata::AssemblyRecord, 1> assemblies{};
    std::array<runtime::metadata::ClassRecord, 1> classes{};
    std::array<runtime::metadata::MethodRecord, kMethodCount> methods{};
};

// The string literal a method uses (see kOpeningLiteral and MarkerLiteral), or kNone.
constexpr std::uint32_t LiteralOf(std::uint32_t index) {
    switch (KindOf(index)) {
        case MethodKind::Gate:
            return MarkerLiteral(StageOf(index), CodeOf(index));
        case MethodKind::VerdictWriter:
            return kVerdictLiteral;
        case MethodKind::Main:
            return kOpeningLiteral;
        case MethodKind::StageReader:
            break;
    }
    return runtime::metadata::kNone;
}

constexpr MethodTable MakeMethodTable() {
    namespace md = runtime::metadata;
    MethodTable table;
    std::uint32_t used = 0;
    auto add_name = [&table, &used](const char* text) {
        md::NameRef ref{used, static_cast<std::uint32_t>(method_table_detail::Length(text))};
        for (std::uint32_t i = 0; i < ref.length; ++i) {
            table.names[used++] = text[i];
        }
        return ref;
    };
    md::NameRef assembly = add_name(kAssemblyName);
    md::NameRef namespace_name = add_name(kNamespace);
    md::NameRef program = add_name(kProgramClass);
    table.assemblies[0] = {assembly, 0, 1};
    table.classes[0] = {namespace_name, program, 0, md::kNone, 0, kMethodCount};
    for (std::uint32_t i = 0; i < kMethodCount; ++i) {
        table.methods[i] = {add_name(NameOf(i).data()), 0, 0, LiteralOf(i), md::kMethodStatic};
    }
    return table;
}

inline constexpr MethodTable kMethodTable = MakeMethodTable();

}  // namespace quorvel::stages
