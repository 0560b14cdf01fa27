// The program's code as the runtime binds it: the metadata tables it was compiled for, told by
// the layout in stage_table.h, and the code of every method in stage-table order.
#include "runtime/vm/code_registry.h"

#include <array>
#include <cstring>
#include <utility>

#include "stages/stage_pattern.h"

namespace quorvel::runtime {
namespace {

namespace st = stages;
namespace md = metadata;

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
    auto code = static_cast<std::uint32_t>(st::CodeOf(index));
    switch (st::KindOf(index)) {
        case st::MethodKind::StageReader:
            return kReaders[stage];
        case st::MethodKind::Gate:
            return kGates[stage](code);
        case st::MethodKind::VerdictWriter:
            return Quorvel::VerdictWriters::VerdictCode(code);
        case st::MethodKind::Main:
            break;
    }
    return &Quorvel::Program::Main;
}

md::MethodRecord MethodRecord(std::uint32_t index) {
    return st::MethodRecordOf(index);
}

std::string MethodName(std::uint32_t index) {
    return st::NameOf(index).data();
}

// The names of a run of methods, one after the other as the names pool holds them.
template <std::size_t kSize>
constexpr std::array<char, kSize> NamesOf(std::uint32_t first, std::uint32_t count) {
    std::array<char, kSize> names{};
    std::size_t at = 0;
    for (std::uint32_t i = first; i < first + count; ++i) {
        st::MethodName name = st::NameOf(i);
        for (std::size_t k = 0; name[k] != '\0'; ++k) {
            names[at++] = name[k];
        }
    }
    return names;
}

// Stage 00's reader and gates; every other stage's names differ only in the two digits of the
// stage number, at these places.
constexpr auto kStage00Names = NamesOf<st::kStageNamesLength>(0, st::kMethodsPerStage);
constexpr std::size_t kReaderDigits = 5;  // StageNN
constexpr std::size_t kGateDigits = 4;    // GateNN_XX
constexpr auto kVerdictNames =
    NamesOf<st::kCodeCount * st::kVerdictNameLength>(st::VerdictMethodIndex(0), st::kCodeCount);

// The first method from `first` on (`count` of them) whose record or name is not the program's.
std::uint32_t FirstForeignIn(std::span<const md::MethodRecord> methods, const char* names,
                             std::uint32_t first, std::uint32_t count, const char* expected_names) {
    std::uint32_t foreign = first + count;
    for (std::uint32_t i = first; i < foreign; ++i) {
        md::MethodRecord expected = st::MethodRecordOf(i);
        if (std::memcmp(&methods[i], &expected, sizeof expected) != 0) {
            foreign = i;
            break;
        }
    }
    std::uint32_t begin = st::NameOffset(first);
    std::uint32_t size =
        st::NameOffset(first + count - 1) + st::NameLength(first + count - 1) - begin;
    if (std::memcmp(names + begin, expected_names, size) != 0) {
        for (std::uint32_t i = first; i < foreign; ++i) {
            if (std::memcmp(names + st::NameOffset(i), expected_names + st::NameOffset(i) - begin,
                            st::NameLength(i)) != 0) {
                return i;
            }
        }
    }
    return foreign;
}

std::uint32_t FirstForeignMethod(std::span<const md::MethodRecord> methods,
                                 std::span<const char> names) {
    std::array<char, st::kStageNamesLength> stage_names = kStage00Names;
    for (int stage = 0; stage < st::kStageCount; ++stage) {
        auto put_digits = [&](std::size_t at) {
            stage_names[at] = static_cast<char>('0' + stage / 10);
            stage_names[at + 1] = static_cast<char>('0' + stage % 10);
        };
        put_digits(kReaderDigits);
        for (std::size_t gate = 0; gate < st::kCodeCount; ++gate) {
            put_digits(st::kStageNameLength + gate * st::kGateNameLength + kGateDigits);
        }
        std::uint32_t first = st::StageMethodIndex(stage);
        std::uint32_t foreign =
            FirstForeignIn(methods, names.data(), first, st::kMethodsPerStage, stage_names.data());
        if (foreign != first + st::kMethodsPerStage) {
            return foreign;
        }
    }
    std::uint32_t foreign = FirstForeignIn(methods, names.data(), st::VerdictMethodIndex(0),
                                           st::kCodeCount, kVerdictNames.data());
    if (foreign != st::kMainMethodIndex) {
        return foreign;
    }
    return FirstForeignIn(methods, names.data(), st::kMainMethodIndex, 1, "Main");
}

constexpr md::AssemblyRecord kAssemblies[] = {st::kAssemblyRecord};
constexpr md::ClassRecord kClasses[] = {st::kProgramClassRecord};

constexpr CodeRegistry kRegistry{st::kTypeNames,   st::kNamesSize,   kAssemblies,
                                 kClasses,         st::kMethodCount, st::kLiteralCount,
                                 &MethodRecord,    &MethodName,      &FirstForeignMethod,
                                 &st::MethodNamed, &MethodPointerOf};

}  // namespace

const CodeRegistry& ProgramCodeRegistry() {
    return kRegistry;
}

}  // namespace quorvel::runtime
