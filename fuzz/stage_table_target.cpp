// Any bytes as a stage-table text. The parser either refuses it with a line number and a message
// that quotes nothing of the text, or takes it; the metadata written for a table it takes must
// load and give back the table's literals exactly, the same bytes for the same text, and every
// gate without a `marker` line must have a made literal of the length that says whether it
// accepts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/fuzz_targets.h"
#include "fuzz/property.h"
#include "runtime/vm/code_registry.h"
#include "runtime/vm/metadata.h"
#include "stages/stage_table.h"
#include "tools/metadata_builder/metadata_writer.h"
#include "tools/metadata_builder/stage_table_parser.h"

namespace quorvel::fuzz {
namespace {

namespace md = runtime::metadata;
namespace st = stages;

// Names this target in every failure line, so that the replayed input can be traced to the
// property it broke.
constexpr const char* kTarget = "stage_table";
// One gate per pair of stage and code, so this sizes the flat vectors in Gates.
constexpr std::size_t kGateCount = st::kStageCount * st::kCodeCount;

// Gates are stored row by row: stage 2, code 3 lands at 2 * kCodeCount + 3.
std::size_t GateIndex(int stage, int code) {
    return static_cast<std::size_t>(stage * st::kCodeCount + code);
}

// Failure messages name a gate by the name of its method rather than by its two numbers.
std::string GateName(int stage, int code) {
    return st::NameOf(st::GateMethodIndex(stage, code)).data();
}

// The lines of the text, each without the carriage return that may end it.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // The loop stops when start reaches the end, so a final newline adds no empty line and an
    // empty text gives no lines at all; "a\r\nb\n" gives "a" and "b".
    for (std::size_t start = 0; start < text.size();) {
        // find gives npos when no newline is left; clamping it to the size keeps a last line that
        // has no newline.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Reads two characters as a number in the given base; digit maps only '0' to '9' and capital
// letters. For example, "1F" in base 16 gives 1 * 16 + 15 = 31.
int Digits(std::string_view two, int base) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    return digit(two[0]) * base + digit(two[1]);
}

// Which gates accept and which have a `marker` line, from a text the parser took (so every line
// is well formed).
struct Gates {
    // Every gate starts as not accepting and unmarked; only a line that names it sets it.
    std::vector<bool> accepts = std::vector<bool>(kGateCount, false);
    std::vector<bool> has_marker = std::vector<bool>(kGateCount, false);
};

Gates ReadGates(std::string_view text) {
    Gates gates;
    for (std::string_view line : Lines(text)) {
        // The entry line decides only gate 0 of stage 0.
        if (line == "entry: accept") {
            gates.accepts[GateIndex(0, 0)] = true;
        } else if (line.starts_with("stage ")) {
            // "stage NN: XX XX ..."
            const int stage = Digits(line.substr(6, 2), 10);
            // Codes begin after "stage NN: " at column 10 and are three characters apart, so
            // "stage 03: 41 42" marks codes 0x41 and 0x42 of stage 3.
            for (std::size_t at = 10; at < line.size(); at += 3) {
                gates.accepts[GateIndex(stage, Digits(line.substr(at, 2), 16))] = true;
            }
        } else if (line.starts_with("marker ")) {
            // "marker NN XX:..."
            gates.has_marker[GateIndex(Digits(line.substr(7, 2), 10),
                                       Digits(line.substr(10, 2), 16))] = true;
        } else if (line.starts_with("answer: ")) {
            // Characters of codes 0 to 255: one byte of UTF-8 or two.
            int stage = 1;
            // Each character of the answer marks one gate of the next stage, counting from stage
            // 1.
            for (std::size_t at = 8; at < line.size(); ++stage) {
                const auto lead = static_cast<unsigned char>(line[at]);
                int code = lead;
                if (lead >= 0x80) {
                    // A two-byte character keeps five bits of its lead byte and six of the next:
                    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, code 233.
                    code = ((lead & 0x1F) << 6) | (static_cast<unsigned char>(line[at + 1]) & 0x3F);
                    ++at;
                }
                ++at;
                gates.accepts[GateIndex(stage, code)] = true;
            }
        }
    }
    return gates;
}

bool IsLetterOrDigit(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           (unit >= u'0' && unit <= u'9');
}

// Only gates without a marker line are checked here. The literal the parser made for such a gate
// must be exactly kAcceptedLength units long when the gate accepts. Otherwise it must be 1 to 20
// units and never that length, and every unit must be an ASCII letter or digit.
void CheckMadeLiterals(const builder::StageTableData& table, std::string_view text) {
    const Gates gates = ReadGates(text);
    for (int stage = 0; stage < st::kStageCount; ++stage) {
        for (int code = 0; code < st::kCodeCount; ++code) {
            if (gates.has_marker[GateIndex(stage, code)]) {
                continue;
            }
            const std::u16string& marker = table.markers[stage][code];
            const bool accepts = gates.accepts[GateIndex(stage, code)];
            constexpr auto kAccepted = static_cast<std::size_t>(st::kAcceptedLength);
            const std::size_t length = marker.size();
            const bool right_length =
                accepts ? length == kAccepted : length >= 1 && length <= 20 && length != kAccepted;
            if (!right_length) {
                Fail(kTarget, "the made literal of " + GateName(stage, code) + ", a gate that " +
                                  (accepts ? "accepts" : "does not accept") + ", is " +
                                  std::to_string(length) + " units long");
            }
            for (char16_t unit : marker) {
                if (!IsLetterOrDigit(unit)) {
                    Fail(kTarget, "the made literal of " + GateName(stage, code) + " has unit " +
                                      std::to_string(static_cast<unsigned>(unit)));
                }
            }
        }
    }
}

// A literal of the loaded file, read as the little-endian units it holds.
std::u16string LiteralOf(const runtime::Metadata& m, std::uint32_t method) {
    // The method record gives an index into the literal records; the record's offset counts from
    // the start of the literal data.
    const md::LiteralRecord& literal = m.Literals()[m.Methods()[method].literal];
    const std::uint8_t* bytes = m.LiteralData() + literal.offset;
    std::u16string units(literal.length, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The low byte comes first, so bytes 41 00 give u'A'.
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return units;
}

void CheckWrittenFile(const builder::StageTableData& table, const std::vector<std::uint8_t>& file) {
    // A buffer of exactly the file's size, so that a read past its end shows under the address
    // sanitizer.
    auto exact = std::make_unique<std::uint8_t[]>(file.size());
    std::memcpy(exact.get(), file.data(), file.size());
    auto loaded =
        runtime::Metadata::Load({exact.get(), file.size()}, runtime::ProgramCodeRegistry());
    if (const auto* problem = std::get_if<std::string>(&loaded)) {
        Fail(kTarget, "the written metadata does not load: " + *problem);
    }
    const runtime::Metadata& m = std::get<runtime::Metadata>(loaded);

    // Main carries the opening line, each verdict writer carries the verdict line, and each gate
    // carries its marker; all of them are compared unit by unit.
    if (LiteralOf(m, st::kMainMethodIndex) != table.opening) {
        Fail(kTarget, "Main's literal is not the opening line");
    }
    for (int code = 0; code < st::kCodeCount; ++code) {
        if (LiteralOf(m, st::VerdictMethodIndex(code)) != table.verdict) {
            Fail(kTarget, "the literal of verdict writer " + std::to_string(code) +
                              " is not the verdict line");
        }
    }
    for (int stage = 0; stage < st::kStageCount; ++stage) {
        for (int code = 0; code < st::kCodeCount; ++code) {
            const std::u16string read_back = LiteralOf(m, st::GateMethodIndex(stage, code));
            const std::u16string& marker = table.markers[stage][code];
            // Lengths are compared first, so that a mismatch reports both sizes before the units
            // are compared.
            if (read_back.size() != marker.size()) {
                Fail(kTarget, "the literal of " + GateName(stage, code) + " is " +
                                  std::to_string(read_back.size()) + " units long in the file, " +
                                  std::to_string(marker.size()) + " in the table");
            }
            if (read_back != marker) {
                Fail(kTarget, "the literal of " + GateName(stage, code) + " differs in the file");
            }
        }
    }
}

void CheckRefusal(const builder::ParseError& error, std::string_view text) {
    const std::size_t lines = Lines(text).size();
    if (error.line < 1 || error.line > lines + 1) {
        Fail(kTarget, "an error on line " + std::to_string(error.line) + " of a text of " +
                          std::to_string(lines) + " lines");
    }
    if (error.message.empty()) {
        Fail(kTarget, "an error without a message");
    }
    // Made of the parser's own words and numbers: never a piece of the text, which may be secret.
    for (char c : error.message) {
        // Only printable ASCII from space to tilde passes, so no control byte or UTF-8 byte can
        // have been copied from the text.
        if (c < 0x20 || c > 0x7E) {
            Fail(kTarget, "the message of an error holds byte " +
                              std::to_string(static_cast<unsigned char>(c)));
        }
    }
}

}  // namespace

bool FuzzStageTable(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The result holds either a ParseError or a StageTableData; a refusal ends the run with false.
    auto parsed = builder::ParseStageTable(text);
    if (const auto* error = std::get_if<builder::ParseError>(&parsed)) {
        CheckRefusal(*error, text);
        return false;
    }
    const builder::StageTableData& table = std::get<builder::StageTableData>(parsed);
    CheckMadeLiterals(table, text);
    const std::vector<std::uint8_t> file = builder::WriteMetadata(table);
    CheckWrittenFile(table, file);

    // Parsing the same text a second time must again be taken and must write the same bytes, so
    // the parser and the writer give the same result for the same text.
    auto again = builder::ParseStageTable(text);
    if (!std::holds_alternative<builder::StageTableData>(again)) {
        Fail(kTarget, "the same text is taken once and refused once");
    }
    if (builder::WriteMetadata(std::get<builder::StageTableData>(again)) != file) {
        Fail(kTarget, "the same text gives two different metadata files");
    }
    // True tells the caller that the text got past the parser.
    return true;
}

}  // namespace quorvel::fuzz
