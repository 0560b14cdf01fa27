// The form of the stage table and the one home of the program's layout: the 35 stages of the
// chain, their 256 gates each, the verdict writers and Main; which subsystem, and so which folder,
// each stage belongs to; how the methods are named and in which order the assembly holds them;
// which string literal each method uses; and the records the metadata file holds for them. The
// program, the runtime's checks and the metadata builder all take the layout from here. The data
// of a deployment (the texts of the two lines and which gates accept) is not here: it comes with
// the metadata file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/vm/metadata_format.h"

namespace quorvel::stages {

inline constexpr int kStageCount = 35;  // stages 00 to 34
inline constexpr int kLastStage = kStageCount - 1;
inline constexpr int kCodeCount = 256;      // a gate for each character code 0 to 255
inline constexpr int kAcceptedLength = 10;  // the marker literal length that accepts

inline constexpr const char* kAssemblyName = "quorvel_framework.dll";
inline constexpr const char* kNamespace = "Quorvel";
inline constexpr const char* kProgramClass = "Program";

// Each subsystem's stages are compiled in its own folder below stages/, and nowhere else.
enum class Subsystem {
    OpeningVerdict = 1,  // opening_verdict/: Main, stages 00 to 03 and 34, the verdict writers
    Stages04To11 = 2,    // s04_11/
    Stages12To19 = 3,    // s12_19/
    Stages20To33 = 4,    // s20_33/
};

constexpr Subsystem SubsystemOf(int stage) {
    if (stage <= 3 || stage == kLastStage) {
        return Subsystem::OpeningVerdict;
    }
    if (stage <= 11) {
        return Subsystem::Stages04To11;
    }
    if (stage <= 19) {
        return Subsystem::Stages12To19;
    }
    return Subsystem::Stages20To33;
}

// The subsystem whose stages a source file may instantiate, told by the folder the file is in
// (the folder right above the file's name); nothing for a file outside the subsystem folders.
constexpr std::optional<Subsystem> SubsystemOfFolder(std::string_view source_path) {
    std::size_t name = source_path.find_last_of("/\\");
    if (name == std::string_view::npos || name == 0) {
        return std::nullopt;
    }
    std::size_t folder = source_path.find_last_of("/\\", name - 1);
    folder = folder == std::string_view::npos ? 0 : folder + 1;
    std::string_view folder_name = source_path.substr(folder, name - folder);
    if (folder_name == "opening_verdict") {
        return Subsystem::OpeningVerdict;
    }
    if (folder_name == "s04_11") {
        return Subsystem::Stages04To11;
    }
    if (folder_name == "s12_19") {
        return Subsystem::Stages12To19;
    }
    if (folder_name == "s20_33") {
        return Subsystem::Stages20To33;
    }
    return std::nullopt;
}

static_assert(SubsystemOfFolder("a/stages/s12_19/stages_12_19.cpp") == Subsystem::Stages12To19);
static_assert(SubsystemOfFolder("C:\\q\\opening_verdict\\main.cpp") == Subsystem::OpeningVerdict);
static_assert(!SubsystemOfFolder("stages/code_registry.cpp") && !SubsystemOfFolder("main.cpp"));

// Method order in the assembly: for each stage its reader, then its gates in code order; then the
// verdict writers in code order; then Main.
inline constexpr std::uint32_t kMethodsPerStage = 1 + kCodeCount;

constexpr std::uint32_t StageMethodIndex(int stage) {
    return static_cast<std::uint32_t>(stage) * kMethodsPerStage;
}
constexpr std::uint32_t GateMethodIndex(int stage, int code) {
    return StageMethodIndex(stage) + 1 + static_cast<std::uint32_t>(code);
}
constexpr std::uint32_t VerdictMethodIndex(int code) {
    return StageMethodIndex(kStageCount) + static_cast<std::uint32_t>(code);
}
inline constexpr std::uint32_t kMainMethodIndex = VerdictMethodIndex(kCodeCount);
inline constexpr std::uint32_t kMethodCount = kMainMethodIndex + 1;
static_assert(kMethodCount == 9252);

enum class MethodKind { StageReader, Gate, VerdictWriter, Main };

constexpr MethodKind KindOf(std::uint32_t index) {
    if (index == kMainMethodIndex) {
        return MethodKind::Main;
    }
    if (index >= VerdictMethodIndex(0)) {
        return MethodKind::VerdictWriter;
    }
    return index % kMethodsPerStage == 0 ? MethodKind::StageReader : MethodKind::Gate;
}

constexpr int StageOf(std::uint32_t index) {
    return static_cast<int>(index / kMethodsPerStage);
}
constexpr int CodeOf(std::uint32_t index) {
    return KindOf(index) == MethodKind::VerdictWriter
               ? static_cast<int>(index - VerdictMethodIndex(0))
               : static_cast<int>(index % kMethodsPerStage) - 1;
}

// Names: StageNN, GateNN_XX, VerdictXX, Main; NN in two decimal digits, XX in two upper-case
// hexadecimal digits.
using MethodName = std::array<char, 16>;  // NUL-terminated

constexpr MethodName NameOf(std::uint32_t index) {
    MethodName name{};
    std::size_t length = 0;
    auto put = [&](const char* text) {
        while (*text != '\0') {
            name[length++] = *text++;
        }
    };
    auto decimal = [&](int value) {
        name[length++] = static_cast<char>('0' + value / 10);
        name[length++] = static_cast<char>('0' + value % 10);
    };
    auto hexadecimal = [&](int value) {
        constexpr const char* kDigits = "0123456789ABCDEF";
        name[length++] = kDigits[value / 16];
        name[length++] = kDigits[value % 16];
    };
    switch (KindOf(index)) {
        case MethodKind::StageReader:
            put("Stage");
            decimal(StageOf(index));
            break;
        case MethodKind::Gate:
            put("Gate");
            decimal(StageOf(index));
            put("_");
            hexadecimal(CodeOf(index));
            break;
        case MethodKind::VerdictWriter:
            put("Verdict");
            hexadecimal(CodeOf(index));
            break;
        case MethodKind::Main:
            put("Main");
            break;
    }
    return name;
}

// The index of the method of that name, the inverse of NameOf.
constexpr std::optional<std::uint32_t> MethodNamed(std::string_view name) {
    auto digit = [](char c, int base) {
        int value = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        return value < base ? value : -1;
    };
    // Two digits in a base, or -1.
    auto number = [&digit](std::string_view text, int base) {
        int high = digit(text[0], base);
        int low = digit(text[1], base);
        return high < 0 || low < 0 ? -1 : high * base + low;
    };
    if (name == "Main") {
        return kMainMethodIndex;
    }
    if (name.size() == 7 && name.starts_with("Stage")) {
        int stage = number(name.substr(5), 10);
        if (stage >= 0 && stage < kStageCount) {
            return StageMethodIndex(stage);
        }
    } else if (name.size() == 9 && name.starts_with("Gate") && name[6] == '_') {
        int stage = number(name.substr(4), 10);
        int code = number(name.substr(7), 16);
        if (stage >= 0 && stage < kStageCount && code >= 0) {
            return GateMethodIndex(stage, code);
        }
    } else if (name.size() == 9 && name.starts_with("Verdict")) {
        int code = number(name.substr(7), 16);
        if (code >= 0) {
            return VerdictMethodIndex(code);
        }
    }
    return std::nullopt;
}

static_assert(NameOf(0) == MethodName{"Stage00"});
static_assert(NameOf(GateMethodIndex(2, 0x41)) == MethodName{"Gate02_41"});
static_assert(NameOf(VerdictMethodIndex(0xFF)) == MethodName{"VerdictFF"});
static_assert(NameOf(kMainMethodIndex) == MethodName{"Main"});
static_assert(MethodNamed("Gate02_41") == GateMethodIndex(2, 0x41));
static_assert(!MethodNamed("Gate02_4a") && !MethodNamed("Stage35") && !MethodNamed("Verdict"));

// The string literals: the opening literal, the verdict literal, then the marker literal of each
// gate in method order. The builder places each literal where these say, and the program asks for
// it by the same index.
inline constexpr std::uint32_t kOpeningLiteral = 0;
inline constexpr std::uint32_t kVerdictLiteral = 1;
constexpr std::uint32_t MarkerLiteral(int stage, int code) {
    return 2 + static_cast<std::uint32_t>(stage * kCodeCount + code);
}
inline constexpr std::uint32_t kLiteralCount = MarkerLiteral(kStageCount, 0);
static_assert(kLiteralCount == 8962);

// The string literal a method uses: Main the opening literal, each gate its own marker literal,
// every verdict writer the one verdict literal; the stage readers use none.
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

// The program's tables in the metadata file. The names pool holds the assembly's, the
// namespace's and the class's names, then the name of every method in method order; one assembly
// holds one class, Quorvel.Program, which holds every method.
inline constexpr std::string_view kTypeNames = "quorvel_framework.dllQuorvelProgram";
inline constexpr runtime::metadata::NameRef kAssemblyNameRef{0, 21};
inline constexpr runtime::metadata::NameRef kNamespaceNameRef{21, 7};
inline constexpr runtime::metadata::NameRef kProgramClassNameRef{28, 7};
static_assert(kTypeNames.substr(0, 21) == kAssemblyName && kTypeNames.substr(21, 7) == kNamespace &&
              kTypeNames.substr(28) == kProgramClass);

inline constexpr runtime::metadata::AssemblyRecord kAssemblyRecord{kAssemblyNameRef, 0, 1};
inline constexpr runtime::metadata::ClassRecord kProgramClassRecord{
    kNamespaceNameRef, kProgramClassNameRef, 0, runtime::metadata::kNone, 0, kMethodCount};

inline constexpr std::uint32_t kStageNameLength = 7;    // StageNN
inline constexpr std::uint32_t kGateNameLength = 9;     // GateNN_XX
inline constexpr std::uint32_t kVerdictNameLength = 9;  // VerdictXX
inline constexpr std::uint32_t kMainNameLength = 4;     // Main
inline constexpr std::uint32_t kStageNamesLength = kStageNameLength + kCodeCount * kGateNameLength;

// Where the name of a method starts in the names pool.
constexpr std::uint32_t NameOffset(std::uint32_t index) {
    constexpr auto kFirst = static_cast<std::uint32_t>(kTypeNames.size());
    if (index >= VerdictMethodIndex(0)) {
        return kFirst + kStageCount * kStageNamesLength +
               (index - VerdictMethodIndex(0)) * kVerdictNameLength;
    }
    std::uint32_t in_stage = index % kMethodsPerStage;
    return kFirst + static_cast<std::uint32_t>(StageOf(index)) * kStageNamesLength +
           (in_stage == 0 ? 0 : kStageNameLength + (in_stage - 1) * kGateNameLength);
}

constexpr std::uint32_t NameLength(std::uint32_t index) {
    switch (KindOf(index)) {
        case MethodKind::StageReader:
            return kStageNameLength;
        case MethodKind::Gate:
            return kGateNameLength;
        case MethodKind::VerdictWriter:
            return kVerdictNameLength;
        case MethodKind::Main:
            break;
    }
    return kMainNameLength;
}

inline constexpr std::uint32_t kNamesSize = NameOffset(kMainMethodIndex) + kMainNameLength;

// The metadata record of a method: its name, its class, no parameters, static, its literal.
constexpr runtime::metadata::MethodRecord MethodRecordOf(std::uint32_t index) {
    return {{NameOffset(index), NameLength(index)},
            0,
            0,
            LiteralOf(index),
            runtime::metadata::kMethodStatic};
}

static_assert(NameOffset(1) == NameOffset(0) + kStageNameLength);
static_assert(NameOffset(StageMethodIndex(1)) == NameOffset(GateMethodIndex(0, 255)) + 9);
static_assert(NameOffset(VerdictMethodIndex(0)) == NameOffset(GateMethodIndex(34, 255)) + 9);
static_assert(NameOffset(kMainMethodIndex) == NameOffset(VerdictMethodIndex(255)) + 9);

}  // namespace quorvel::stages
