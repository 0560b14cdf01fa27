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

// A run of methods of one kind: each record names the next name and, gates only, the next
// string literal.
struct RecordRun {
    std::uint32_t first;
    std::uint32_t count;
};

// A method record read as three 64-bit words: name offset and length, class and parameter
// count, literal and flags.
std::uint64_t Word(const md::MethodRecord& record, std::size_t index) {
    std::uint64_t word;
    std::memcpy(&word, reinterpret_cast<const unsigned char*>(&record) + index * 8, sizeof word);
    return word;
}

// Two 64-bit words side by side, handled by one instruction where the processor can.
using WordPair = std::uint64_t __attribute__((vector_size(16)));

// Whether every record of the run is the program's. One pass without branches, two records at a
// time: the difference of each record from the one expected is gathered and looked at once.
bool RunIsTheProgramsOwn(const md::MethodRecord* methods, RecordRun run) {
    static_assert(sizeof(md::MethodRecord) == 3 * sizeof(std::uint64_t));
    const md::MethodRecord first = st::MethodRecordOf(run.first);
    std::uint64_t name = Word(first, 0);
    const std::uint64_t class_and_parameters = Word(first, 1);
    std::uint64_t literal = Word(first, 2);
    // The offset and the literal are the low halves of their words: adding never carries.
    const std::uint64_t name_step = st::NameLength(run.first);
    const std::uint64_t literal_step = st::KindOf(run.first) == st::MethodKind::Gate ? 1 : 0;

    // Two records are six words: (name, class) (literal, next name) (next class, next literal).
    WordPair expected0 = {name, class_and_parameters};
    WordPair expected1 = {literal, name + name_step};
    WordPair expected2 = {class_and_parameters, literal + literal_step};
    const WordPair step0 = {2 * name_step, 0};
    const WordPair step1 = {2 * literal_step, 2 * name_step};
    const WordPair step2 = {0, 2 * literal_step};
    WordPair pairs_differ = {0, 0};
    const auto* bytes = reinterpret_cast<const unsigned char*>(methods + run.first);
    std::uint32_t left = run.count;
    for (; left >= 2; left -= 2, bytes += 2 * sizeof(md::MethodRecord)) {
        WordPair words0;
        WordPair words1;
        WordPair words2;
        std::memcpy(&words0, bytes, sizeof words0);
        std::memcpy(&words1, bytes + sizeof words0, sizeof words1);
        std::memcpy(&words2, bytes + 2 * sizeof words0, sizeof words2);
        pairs_differ |= (words0 ^ expected0) | (words1 ^ expected1) | (words2 ^ expected2);
        expected0 += step0;
        expected1 += step1;
        expected2 += step2;
    }
    std::uint64_t differs = pairs_differ[0] | pairs_differ[1];
    if (left == 1) {
        const auto& last = *reinterpret_cast<const md::MethodRecord*>(bytes);
        differs |= (Word(last, 0) ^ expected0[0]) | (Word(last, 1) ^ class_and_parameters) |
                   (Word(last, 2) ^ expected1[0]);
    }
    return differs == 0;
}

// The first method of the run whose record is not the program's; past the run when none.
std::uint32_t FirstForeignRecord(const md::MethodRecord* methods, RecordRun run) {
    if (RunIsTheProgramsOwn(methods, run)) {
        return run.first + run.count;
    }
    for (std::uint32_t i = run.first;; ++i) {
        if (!RunIsTheProgramsOwn(methods, {i, 1})) {
            return i;
        }
    }
}

// The first method from `first` on (`count` of them) whose record or name is not the program's;
// `expected_names` are the names of those methods, one after the other.
std::uint32_t FirstForeignIn(const md::MethodRecord* methods, const char* names,
                             std::uint32_t first, std::uint32_t count, const char* expected_names) {
    // A stage's reader steps differently from its gates.
    std::uint32_t foreign = FirstForeignRecord(methods, {first, 1});
    if (foreign == first + 1) {
        foreign = FirstForeignRecord(methods, {first + 1, count - 1});
    }
    std::uint32_t begin = st::NameOffset(first);
    std::uint32_t end = st::NameOffset(first + count - 1) + st::NameLength(first + count - 1);
    if (std::memcmp(names + begin, expected_names, end - begin) != 0) {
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
        std::uint32_t foreign = FirstForeignIn(methods.data(), names.data(), first,
                                               st::kMethodsPerStage, stage_names.data());
        if (foreign != first + st::kMethodsPerStage) {
            return foreign;
        }
    }
    std::uint32_t foreign = FirstForeignIn(methods.data(), names.data(), st::VerdictMethodIndex(0),
                                           st::kCodeCount, kVerdictNames.data());
    if (foreign != st::kMainMethodIndex) {
        return foreign;
    }
    return FirstForeignIn(methods.data(), names.data(), st::kMainMethodIndex, 1, "Main");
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
