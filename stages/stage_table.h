// The form of the stage table: the 35 stages of the chain, their 256 gates each, the verdict
// writers and Main, how they are named and in which order the assembly holds them. The data of a
// deployment (the texts of the two lines and which gates accept) is not here: it comes with the
// metadata file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvel::stages {

inline constexpr int kStageCount = 35;  // stages 00 to 34
inline constexpr int kLastStage = kStageCount - 1;
inline constexpr int kCodeCount = 256;      // a gate for each character code 0 to 255
inline constexpr int kAcceptedLength = 10;  // the marker literal length that accepts

inline constexpr const char* kAssemblyName = "quorvel_framework.dll";
inline constexpr const char* kNamespace = "Quorvel";
inline constexpr const char* kProgramClass = "Program";

enum class Subsystem {
    OpeningVerdict = 1,  // Main, stages 00 to 03 and 34, the verdict writers
    Stages04To11 = 2,
    Stages12To19 = 3,
    Stages20To33 = 4,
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

// Every method but the stage readers uses one string literal: Main the opening literal, each gate
// its own marker literal, every verdict writer the one verdict literal.
constexpr bool UsesLiteral(std::uint32_t index) {
    return KindOf(index) != MethodKind::StageReader;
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

// The string literals, as the metadata builder lays them out: the opening literal, the verdict
// literal, then the marker literal of each gate in method order.
inline constexpr std::uint32_t kOpeningLiteral = 0;
inline constexpr std::uint32_t kVerdictLiteral = 1;
constexpr std::uint32_t MarkerLiteral(int stage, int code) {
    return 2 + static_cast<std::uint32_t>(stage * kCodeCount + code);
}
inline constexpr std::uint32_t kLiteralCount = MarkerLiteral(kStageCount, 0);
static_assert(kLiteralCount == 8962);

}  // namespace quorvel::stages
