// The program's code as the runtime binds it: the metadata tables it was compiled for, and the
// code of every method in stage-table order.
#include "runtime/vm/code_registry.h"

#include <array>
#include <utility>

#include "stages/method_table.h"
#include "stages/stage_pattern.h"

namespace quorvel::runtime {
namespace {

namespace st = stages;

template <std::size_t... NN>
constexpr std::array<MethodPointer, st::kStageCount> ReadersOf(std::index_sequence<NN...>) {
    return {&Quorvel::StageRow<NN>::Stage...};
}

template <std::size_t... NN>
constexpr std::array<MethodPointer (*)(std::uint32_t), st::kStageCount> GatesOf(
    std::index_sequence<NN...>) {
    return {&Quorvel::StageRow<NN>::GateCode...};
}

MethodPointer MethodPointerOf(std::uint32_t index) {
    static constexpr auto kReaders = ReadersOf(std::make_index_sequence<st::kStageCount>{});
    static constexpr auto kGates = GatesOf(std::make_index_sequence<st::kStageCount>{});
    auto stage = static_cast<std::size_t>(st::StageOf(index));
    auto code = static_cast<std::size_t>(st::CodeOf(index));
    switch (st::KindOf(index)) {
        case st::MethodKind::StageReader:
            return kReaders[stage];
        case st::MethodKind::Gate:
            return kGates[stage](static_cast<std::uint32_t>(code));
        case st::MethodKind::VerdictWriter:
            return Quorvel::VerdictWriters::VerdictCode(static_cast<std::uint32_t>(code));
        case st::MethodKind::Main:
            break;
    }
    return &Quorvel::Program::Main;
}

constexpr CodeRegistry kRegistry{st::kMethodTable.names,   st::kMethodTable.assemblies,
                                 st::kMethodTable.classes, st::kMethodTable.methods,
                                 &st::MethodNamed,         st::kLiteralCount,
                                 &MethodPointerOf};

}  // namespace

const CodeRegistry& ProgramCodeRegistry() {
    return kRegistry;
}

}  // namespace quorvel::runtime
