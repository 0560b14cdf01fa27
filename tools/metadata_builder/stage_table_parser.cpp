/*
 * Parses stage-table text line by line into a StageTableData. Parser::Read splits the text into
 * lines, rejects bad line endings and bad UTF-8, and dispatches each line on its prefix. It
 * records the opening, verdict, entry and answer at most once each, and collects accepting gates
 * and explicit markers in flat per-gate vectors indexed by GateIndex. Only after a clean Read does
 * Fill copy these into the table and make a literal for each gate without a marker, drawing from a
 * SplitMix64 seeded with the FNV-1a hash of the whole text. StageBlockingTheVerdict then judges a
 * finished table by marker lengths alone.
 */
#include "stage_table_parser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "split_mix64.h"

namespace quorvel::builder {
namespace {

constexpr int kGateCount = stages::kStageCount * stages::kCodeCount;
// Answer character i sets a gate of stage i + 1, so this bound keeps the last one at kLastStage.
constexpr std::size_t kLongestAnswer = stages::kLastStage;  // one character for each stage 01..34
constexpr std::size_t kLongestOtherLength = 20;             // of a literal that does not accept

// Stage-major flat index: stage 2, code 0x41 gives 2 * kCodeCount + 65. The accepted_,
// marker_line_ and marker_text_ vectors all use it.
constexpr int GateIndex(int stage, int code) {
    return stage * stages::kCodeCount + code;
}

// A message when the line is wrong, nothing when it is fine.
using Problem = std::optional<std::string>;

// --- Text ----------------------------------------------------------------------------------------

constexpr std::size_t kValidUtf8 = std::string_view::npos;

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) into `out`.
// Returns kValidUtf8, or the offset of the first byte of the first bad sequence.
std::size_t DecodeUtf8(std::string_view text, std::u32string& out) {
    // Example: C3 A9 takes the two-byte branch, giving value 3, then (3 << 6) | 0x29 = 0xE9. C0 80
    // decodes to 0, which is below smallest 0x80, so it is rejected as overlong.
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        char32_t value = 0;
        std::size_t length = 0;
        char32_t smallest = 0;
        if (lead < 0x80) {
            value = lead;
            length = 1;
        } else if ((lead & 0xE0) == 0xC0) {
            value = lead & 0x1Fu;
            length = 2;
            smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            value = lead & 0x0Fu;
            length = 3;
            smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            value = lead & 0x07u;
            length = 4;
            smallest = 0x10000;
        } else {
            return at;
        }
        // A sequence cut short by the end of the line is reported at its lead byte, before any
        // continuation byte is read past the end.
        if (text.size() - at < length) {
            return at;
        }
        for (std::size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[at + next]);
            if ((byte & 0xC0) != 0x80) {
                return at;
            }
            value = (value << 6) | (byte & 0x3Fu);
        }
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return at;
        }
        out.push_back(value);
        at += length;
    }
    return kValidUtf8;
}

// `text` has been checked already: every line is decoded once before it is read.
std::u16string ToUtf16(std::string_view text) {
    std::u32string decoded;
    // The result is not checked because ReadLine has already decoded the same bytes successfully.
    DecodeUtf8(text, decoded);
    std::u16string out;
    out.reserve(decoded.size());
    for (char32_t value : decoded) {
        if (value < 0x10000) {
            out.push_back(static_cast<char16_t>(value));
        } else {
            // Example: U+1F600 becomes 0xF600 here. 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 &
            // 0x3FF = 0x200 gives DE00.
            value -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        }
    }
    return out;
}

std::optional<std::string_view> AfterPrefix(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix)) {
        return std::nullopt;
    }
    return line.substr(prefix.size());
}

// What follows a key's colon: nothing (an empty text) or one space and the text.
std::optional<std::string_view> TextAfterColon(std::string_view rest) {
    // An empty rest gives an empty text, so "opening:" with nothing after it is accepted.
    if (rest.empty()) {
        return rest;
    }
    if (rest.front() != ' ') {
        return std::nullopt;
    }
    return rest.substr(1);
}

// Two decimal digits at the start of `text`.
std::optional<int> Decimal2(std::string_view text) {
    if (text.size() < 2) {
        return std::nullopt;
    }
    int value = 0;
    // Only the first two characters are read, so a longer token passes here. Callers check what
    // follows.
    for (char digit : text.substr(0, 2)) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        value = value * 10 + (digit - '0');
    }
    return value;
}

// Two upper-case hexadecimal digits at the start of `text`.
std::optional<int> Hex2(std::string_view text) {
    if (text.size() < 2) {
        return std::nullopt;
    }
    int value = 0;
    for (char digit : text.substr(0, 2)) {
        int nibble = 0;
        if (digit >= '0' && digit <= '9') {
            nibble = digit - '0';
        } else if (digit >= 'A' && digit <= 'F') {
            nibble = digit - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * 16 + nibble;
    }
    return value;
}

// Whitespace-only lines count as blank. Only space and tab count.
bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// --- Made literals -------------------------------------------------------------------------------

std::uint64_t Fnv1a64(std::string_view text) {
    // The 64-bit FNV-1a offset basis and prime. Any change to any byte of the text changes the
    // seed and so every made literal.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (char byte : text) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001B3u;
    }
    return hash;
}

constexpr std::u16string_view kLiteralAlphabet =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::u16string MakeLiteral(SplitMix64& random, bool accepts) {
    constexpr auto kAccepted = static_cast<std::size_t>(stages::kAcceptedLength);
    std::size_t length = kAccepted;
    if (!accepts) {
        // 1 .. kLongestOtherLength, stepping over the accepted length.
        length = 1 + random.Below(kLongestOtherLength - 1);
        if (length >= kAccepted) {
            ++length;
        }
    }
    std::u16string literal(length, u'\0');
    for (char16_t& unit : literal) {
        // There are 62 characters, so each unit is one Below(62) draw.
        unit = kLiteralAlphabet[random.Below(kLiteralAlphabet.size())];
    }
    return literal;
}

// --- Lines ---------------------------------------------------------------------------------------

class Parser {
  public:
    // Reads every line; returns the first error.
    std::optional<ParseError> Read(std::string_view text);
    // After a successful Read: the literals, made ones seeded from `text`.
    void Fill(std::string_view text, StageTableData& table) const;

  private:
    struct Literal {
        // Line numbers start at 1, so 0 can mean "not given". Claim relies on this.
        std::size_t line = 0;  // 0: not given yet
        std::u16string text;
    };

    Problem ReadLine(std::string_view line, std::size_t number);
    Problem ReadLiteral(std::string_view key, std::string_view rest, std::size_t number,
                        Literal& literal);
    Problem ReadEntry(std::string_view rest, std::size_t number);
    Problem ReadAnswer(std::string_view rest, std::size_t number);
    Problem ReadStage(std::string_view rest);
    Problem ReadMarker(std::string_view rest, std::size_t number);

    static Problem Claim(std::size_t& first_line, std::string_view key, std::size_t number);

    Literal opening_;
    Literal verdict_;
    std::size_t entry_line_ = 0;
    bool entry_accepts_ = false;
    std::size_t answer_line_ = 0;
    // Set by 'answer:' and 'stage' lines. It is only consulted in Fill, for gates that have no
    // marker.
    std::vector<bool> accepted_ = std::vector<bool>(kGateCount, false);
    // Nonzero when a 'marker' line named the gate; its text then replaces any made literal.
    std::vector<std::size_t> marker_line_ = std::vector<std::size_t>(kGateCount, 0);
    std::vector<std::u16string> marker_text_ = std::vector<std::u16string>(kGateCount);
};

std::optional<ParseError> Parser::Read(std::string_view text) {
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // The last line may lack an LF; substr with npos takes the rest of the text.
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        // A CR ends a line only before its LF, or as the last byte of the file.
        if (line.ends_with('\r')) {
            // Only one trailing CR is stripped, so a line ending CR CR LF still fails the check
            // below.
            line.remove_suffix(1);
        }
        if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos) {
            return ParseError{number, "a line ends in CR alone at byte " + std::to_string(cr + 1) +
                                          " of the line; end lines with LF or CR LF"};
        }
        if (Problem problem = ReadLine(line, number)) {
            return ParseError{number, std::move(*problem)};
        }
    }
    // The 'answer:' line is optional and is not checked here.
    const std::size_t after_last = number + 1;
    if (opening_.line == 0) {
        return ParseError{after_last, "missing 'opening:' line"};
    }
    if (verdict_.line == 0) {
        return ParseError{after_last, "missing 'verdict:' line"};
    }
    if (entry_line_ == 0) {
        return ParseError{after_last, "missing 'entry:' line"};
    }
    return std::nullopt;
}

Problem Parser::ReadLine(std::string_view line, std::size_t number) {
    // A byte order mark is valid UTF-8 (U+FEFF), so the decode below would let it through. It has
    // to be caught here.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) {
        return "the file starts with a byte order mark; save it as UTF-8 without one";
    }
    std::u32string ignored;
    // This runs before the blank and comment checks, so comment lines must be valid UTF-8 too.
    if (std::size_t bad = DecodeUtf8(line, ignored); bad != kValidUtf8) {
        return "invalid UTF-8 at byte " + std::to_string(bad + 1) + " of the line";
    }
    if (IsBlank(line) || line.starts_with('#')) {
        return std::nullopt;
    }
    if (auto rest = AfterPrefix(line, "opening:")) {
        return ReadLiteral("opening", *rest, number, opening_);
    }
    if (auto rest = AfterPrefix(line, "verdict:")) {
        return ReadLiteral("verdict", *rest, number, verdict_);
    }
    if (auto rest = AfterPrefix(line, "entry:")) {
        return ReadEntry(*rest, number);
    }
    if (auto rest = AfterPrefix(line, "answer:")) {
        return ReadAnswer(*rest, number);
    }
    // Both 'stage' and 'marker' require the space in the prefix, so 'stage:' falls through to the
    // unknown-line message.
    if (auto rest = AfterPrefix(line, "stage ")) {
        return ReadStage(*rest);
    }
    if (auto rest = AfterPrefix(line, "marker ")) {
        return ReadMarker(*rest, number);
    }
    return "unknown line; expected 'opening:', 'verdict:', 'entry:', 'answer:', 'stage NN:', "
           "'marker NN XX:', a comment starting with '#' or a blank line";
}

Problem Parser::Claim(std::size_t& first_line, std::string_view key, std::size_t number) {
    // The message cites only line numbers, never the line's text.
    if (first_line != 0) {
        return "duplicate '" + std::string(key) + ":' line (first given on line " +
               std::to_string(first_line) + ")";
    }
    first_line = number;
    return std::nullopt;
}

Problem Parser::ReadLiteral(std::string_view key, std::string_view rest, std::size_t number,
                            Literal& literal) {
    // The form is checked before Claim, so a malformed duplicate reports the form error rather
    // than the duplicate.
    const std::optional<std::string_view> text = TextAfterColon(rest);
    if (!text) {
        return "expected one space after '" + std::string(key) + ":'";
    }
    if (Problem problem = Claim(literal.line, key, number)) {
        return problem;
    }
    // Everything after the single space is kept as given, including further spaces.
    literal.text = ToUtf16(*text);
    return std::nullopt;
}

Problem Parser::ReadEntry(std::string_view rest, std::size_t number) {
    const std::optional<std::string_view> value = TextAfterColon(rest);
    if (!value) {
        return "expected one space after 'entry:'";
    }
    // This is an exact match, so extra spaces or other case are rejected.
    if (*value != "accept" && *value != "reject") {
        return "'entry:' must be followed by 'accept' or 'reject'";
    }
    if (Problem problem = Claim(entry_line_, "entry", number)) {
        return problem;
    }
    entry_accepts_ = *value == "accept";
    return std::nullopt;
}

Problem Parser::ReadAnswer(std::string_view rest, std::size_t number) {
    const std::optional<std::string_view> text = TextAfterColon(rest);
    if (!text) {
        return "expected one space after 'answer:'";
    }
    if (Problem problem = Claim(answer_line_, "answer", number)) {
        return problem;
    }
    // The answer text was validated as UTF-8 in ReadLine, so decoding cannot fail here. Its length
    // is counted in code points, not bytes.
    std::u32string characters;
    DecodeUtf8(*text, characters);
    if (characters.size() > kLongestAnswer) {
        return "the answer is longer than " + std::to_string(kLongestAnswer) + " characters";
    }
    // All characters are checked before any gate is marked. Example: "AB" marks stage 1 code 0x41
    // and stage 2 code 0x42, and an empty answer marks nothing.
    for (std::size_t index = 0; index < characters.size(); ++index) {
        if (characters[index] >= static_cast<char32_t>(stages::kCodeCount)) {
            return "answer character " + std::to_string(index + 1) + " is outside codes 0 to 255";
        }
    }
    for (std::size_t index = 0; index < characters.size(); ++index) {
        accepted_[GateIndex(static_cast<int>(index) + 1, static_cast<int>(characters[index]))] =
            true;
    }
    return std::nullopt;
}

// There is no Claim here: several lines for one stage add up, and repeated codes are harmless.
Problem Parser::ReadStage(std::string_view rest) {
    const std::optional<int> stage = Decimal2(rest);
    if (!stage) {
        return "the stage number must be two decimal digits";
    }
    if (*stage == 0) {
        return "stage 00 takes no 'stage' line; 'entry:' decides Gate00_00";
    }
    if (*stage > stages::kLastStage) {
        return "the stage number must be 01 to 34";
    }
    rest.remove_prefix(2);
    if (!rest.starts_with(':')) {
        return "expected ':' after the stage number";
    }
    rest.remove_prefix(1);
    if (rest.empty()) {
        return "expected at least one code after 'stage NN:'";
    }
    if (!rest.starts_with(' ')) {
        return "expected one space after 'stage NN:'";
    }
    rest.remove_prefix(1);
    // Codes, one space between each two.
    for (std::size_t position = 1;; ++position) {
        const std::size_t space = rest.find(' ');
        const std::string_view token = rest.substr(0, space);
        const std::optional<int> code = Hex2(token);
        // An empty token, from a double or trailing space, fails Hex2. A token like "ABC" passes
        // Hex2 but fails the size check.
        if (!code || token.size() != 2) {
            return "code " + std::to_string(position) +
                   " is not two upper-case hexadecimal digits (00 to FF); codes are separated "
                   "by one space";
        }
        accepted_[GateIndex(*stage, *code)] = true;
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(space + 1);
    }
}

Problem Parser::ReadMarker(std::string_view rest, std::size_t number) {
    const std::optional<int> stage = Decimal2(rest);
    if (!stage) {
        return "the marker's stage must be two decimal digits";
    }
    // Unlike 'stage' lines, stage 00 is allowed, so a marker can set Gate00_00 or any other
    // stage-00 gate.
    if (*stage > stages::kLastStage) {
        return "the marker's stage must be 00 to 34";
    }
    rest.remove_prefix(2);
    // If rest is empty, the first test fails before substr is reached.
    if (!rest.starts_with(' ') || rest.substr(1).starts_with(' ')) {
        return "expected one space between the marker's stage and code";
    }
    rest.remove_prefix(1);
    const std::optional<int> code = Hex2(rest);
    if (!code) {
        return "the marker's code must be two upper-case hexadecimal digits (00 to FF)";
    }
    rest.remove_prefix(2);
    if (!rest.starts_with(':')) {
        return "expected ':' after the marker's code";
    }
    const std::optional<std::string_view> text = TextAfterColon(rest.substr(1));
    if (!text) {
        return "expected one space after 'marker NN XX:'";
    }
    const int gate = GateIndex(*stage, *code);
    if (marker_line_[gate] != 0) {
        return "duplicate marker for the same gate (first given on line " +
               std::to_string(marker_line_[gate]) + ")";
    }
    marker_line_[gate] = number;
    // A marker's acceptance comes from its length alone; accepted_ is not consulted for it.
    marker_text_[gate] = ToUtf16(*text);
    return std::nullopt;
}

void Parser::Fill(std::string_view text, StageTableData& table) const {
    table.opening = opening_.text;
    table.verdict = verdict_.text;
    table.entry_accepts = entry_accepts_;
    // Literals are drawn in stage-then-code order, and only for gates without a marker. Adding or
    // removing a marker therefore shifts every later made literal as well as the seed.
    SplitMix64 random(Fnv1a64(text));
    for (int stage = 0; stage < stages::kStageCount; ++stage) {
        for (int code = 0; code < stages::kCodeCount; ++code) {
            const int gate = GateIndex(stage, code);
            // Of stage 00 only Gate00_00 ever runs.
            const bool accepts = stage == 0 ? code == 0 && entry_accepts_ : accepted_[gate];
            table.markers[stage][code] =
                marker_line_[gate] != 0 ? marker_text_[gate] : MakeLiteral(random, accepts);
        }
    }
}

}  // namespace

std::variant<StageTableData, ParseError> ParseStageTable(std::string_view text) {
    Parser parser;
    if (std::optional<ParseError> error = parser.Read(text)) {
        return std::move(*error);
    }
    // Built in place: the table is large for a stack.
    std::variant<StageTableData, ParseError> result(std::in_place_index<0>);
    // Fill writes straight into the table held by the variant, so no second copy is made.
    parser.Fill(text, std::get<0>(result));
    return result;
}

std::optional<int> StageBlockingTheVerdict(const StageTableData& table) {
    // This uses the same test as MakeLiteral: a literal accepts when its length is exactly
    // kAcceptedLength, whatever produced it.
    auto accepts = [](const std::u16string& marker) {
        return marker.size() == static_cast<std::size_t>(stages::kAcceptedLength);
    };
    if (!accepts(table.markers[0][0])) {
        // Refusing everything is what 'entry: reject' asks for; with 'entry: accept' it is a slip.
        return table.entry_accepts ? std::optional<int>(0) : std::nullopt;
    }
    // Only stages 01 to 34 are scanned. The stage-00 gates other than 00_00 are never looked at.
    for (int stage = 1; stage <= stages::kLastStage; ++stage) {
        if (std::none_of(table.markers[stage].begin(), table.markers[stage].end(), accepts)) {
            return stage;
        }
    }
    return std::nullopt;
}

}  // namespace quorvel::builder
