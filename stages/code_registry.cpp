// The program's code as the runtime binds it: every method of the assembly, in the order of the
// stage table, with its name and code.
#include "runtime/vm/code_registry.h"

#include <array>

#include "stages/stage_pattern.h"
#include "stages/stage_table.h"

namespace quorvel::runtime {
namespace {

namespace st = stages;

constexpr auto kNames = [] {
    std::array<st::MethodName, st::kMethodCount> names{};
    for (std::uint32_t i = 0; i < st::kMethodCount; ++i) {
        names[i] = st::NameOf(i);
    }
    return names;
}();

template <std::size_t... NN>
constexpr std::array<MethodPointer, st::kStageCount> ReadersOf(std::index_sequence<NN...>) {
    return {&Quorvel::StageRow<NN>::Stage...};
}

template <std::size_t... NN>
std::array<const Quorvel::Targets*, st::kStageCount> GatesOf(std::index_sequence<NN...>) {
    return {&Quorvel::StageRow<NN>::gates...};
}

const std::array<ClassCode, 1> kClasses = {{{st::kNamespace, st::kProgramClass}}};

}  // namespace

const CodeRegistry& ProgramCodeRegistry() {
    static const std::array<MethodCode, st::kMethodCount> methods = [] {
        constexpr auto kReaders = ReadersOf(std::make_index_sequence<st::kStageCount>{});
        const auto gates = GatesOf(std::make_index_sequence<st::kStageCount>{});
        std::array<MethodCode, st::kMethodCount> all{};
        for (std::uint32_t i = 0; i < st::kMethodCount; ++i) {
            MethodPointer pointer = nullptr;
            switch (st::KindOf(i)) {
                case st::MethodKind::StageReader:
                    pointer = kReaders[static_cast<std::size_t>(st::StageOf(i))];
                    break;
                case st::MethodKind::Gate:
                    pointer = (*gates[static_cast<std::size_t>(
                        st::StageOf(i))])[static_cast<std::size_t>(st::CodeOf(i))];
                    break;
                case st::MethodKind::VerdictWriter:
                    pointer =
                        Quorvel::VerdictWriters::writers[static_cast<std::size_t>(st::CodeOf(i))];
                    break;
                case st::MethodKind::Main:
                    pointer = &Quorvel::Program::Main;
                    break;
            }
            all[i] = {kNames[i].data(), 0, 0, st::UsesLiteral(i), pointer};
        }
        return all;
    }();
    static const CodeRegistry registry{st::kAssemblyName, kClasses, methods};
    return registry;
}

}  // namespace quorvel::runtime
