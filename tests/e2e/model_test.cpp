// The real program against a plain model of its rule (tests/model), on stage tables and inputs
// drawn at random around the places where a slip would show: marker lengths next to 10, literals
// whose length in code units differs from their length in characters or in bytes, line ends,
// codes 0 and 255, codes above 255 (some sharing their low byte with a code that opens), bytes
// that are not UTF-8, a byte-order mark, and input that ends early or goes on past the 35th code.
//
// The draw is repeatable: QUORVEL_MODEL_SEED chooses it (decimal or 0x hexadecimal; every mismatch
// names the seed, the table and the input) and QUORVEL_MODEL_RUNS sets how many stage tables to
// draw, so QUORVEL_MODEL_RUNS=N+1 replays a mismatch in table N and stops right after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/acceptance_model.h"
#include "tests/support/deployment.h"
#include "tests/support/random.h"
#include "tests/support/unicode.h"
#include "tools/metadata_builder/metadata_writer.h"
#include "tools/metadata_builder/stage_table_data.h"

namespace quorvel::testing {
namespace {

// ---------------------------------------------------------------------------------------------
// The model on cases worked out by hand.

// Stage k (1 to 34) opens for the k-th letter of kPath; stage 07 opens for code 0 as well and
// stage 20 for CR. Every other gate is closed, with a marker of length 0, 9 or 11.
const std::u16string kPath = u"abcdefghijklmnopqrstuvwxyzABCDEFGH";

model::Table HandTable() {
    model::Table table;
    table.opening = u"Start";
    table.verdict = u"Done";
    for (int stage = 0; stage < model::kStages; ++stage) {
        for (int code = 0; code < model::kCodes; ++code) {
            table.marker_lengths[stage][code] = (stage + code) % 3 == 0 ? 0 : 9 + code % 2 * 2;
        }
    }
    table.marker_lengths[0][0] = 10;
    for (int stage = 1; stage <= 34; ++stage) {
        table.marker_lengths[stage][kPath[stage - 1]] = 10;
    }
    table.marker_lengths[7][0] = 10;
    table.marker_lengths[20]['\r'] = 10;
    return table;
}

std::u16string PathWith(int stage, char16_t code) {
    std::u16string input = kPath;
    input[stage - 1] = code;
    return input;
}

TEST(ModelRule, FollowsTheGatesToTheVerdictOrStops) {
    const std::string opening_only = "Start\r\n";
    const std::string with_verdict = "Start\r\nDone\r\n";
    struct Case {
        const char* name;
        std::u16string input;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"every gate opens, then any final code", kPath + u"!", with_verdict},
        {"final code 0", kPath + u'\0', with_verdict},
        {"final code 255", kPath + u"\u00FF", with_verdict},
        {"more after the final code", kPath + u"!\u0100xyz", with_verdict},
        {"second open code of a stage", PathWith(7, u'\0') + u"!", with_verdict},
        {"CR where it opens", PathWith(20, u'\r') + u"!", with_verdict},
        {"no input", u"", opening_only},
        {"input ends after 33 codes", kPath.substr(0, 33), opening_only},
        {"input ends before the final code", kPath, opening_only},
        {"closed gate at stage 1", PathWith(1, u'b') + u"!", opening_only},
        {"closed gate at stage 34", PathWith(34, u'a') + u"!", opening_only},
        {"LF where only CR opens", PathWith(20, u'\n') + u"!", opening_only},
        {"code 256 where code 0 opens", PathWith(7, u'\u0100') + u"!", opening_only},
        {"final code 256", kPath + u"\u0100", opening_only},
        {"final code a high surrogate", kPath + u"\U0001F600", opening_only},
    };
    const model::Table table = HandTable();
    for (const Case& c : cases) {
        model::Outcome outcome = model::ExpectedRun(table, c.input);
        EXPECT_EQ(outcome.output, c.output) << c.name;
        EXPECT_EQ(outcome.exit_code, 0) << c.name;
    }

    for (std::size_t entry_length : {0, 9, 11}) {
        model::Table closed = HandTable();
        closed.marker_lengths[0][0] = entry_length;
        EXPECT_EQ(model::ExpectedRun(closed, kPath + u"!").output, opening_only) << entry_length;
    }
}

TEST(ModelRule, WritesTheLinesInUtf8) {
    model::Table table = HandTable();
    table.opening = u"\u00D8\u20AC\U0001F600";
    table.verdict =
        u"\xD83D"
        u"A\xDE00";  // a high and a low surrogate, each without its partner
    EXPECT_EQ(model::ExpectedRun(table, kPath + u"!").output,
              "\xC3\x98\xE2\x82\xAC\xF0\x9F\x98\x80\r\n"
              "\xEF\xBF\xBD"
              "A\xEF\xBF\xBD\r\n");
    table.opening.clear();
    EXPECT_EQ(model::ExpectedRun(table, u"").output, "\r\n");
}

// ---------------------------------------------------------------------------------------------
// Drawing at random.

constexpr std::uint64_t kDefaultSeed = 0x51756F7276656C31ull;

// Every input is a run of the program, a process of its own: some 5 to 20 ms natively, depending
// on how busy the machine is, and 100 ms or more for a Windows build under Wine, which therefore
// gets far fewer.
struct Settings {
    std::uint64_t seed = kDefaultSeed;
    int tables = 25;
    int inputs_per_table = 24;
    bool windows = false;
};

Settings SettingsFromEnvironment() {
    Settings settings;
    settings.windows = IsUnderWine();
    if (settings.windows) {
        settings.tables = 6;
        settings.inputs_per_table = 20;
    }
    if (const char* seed = std::getenv("QUORVEL_MODEL_SEED"); seed != nullptr && *seed != '\0') {
        char* end = nullptr;
        settings.seed = std::strtoull(seed, &end, 0);
        if (*end != '\0') {
            ADD_FAILURE() << "QUORVEL_MODEL_SEED is not a number: " << seed;
        }
    }
    if (const char* runs = std::getenv("QUORVEL_MODEL_RUNS"); runs != nullptr && *runs != '\0') {
        char* end = nullptr;
        long tables = std::strtol(runs, &end, 10);
        if (*end != '\0' || tables < 1) {
            ADD_FAILURE() << "QUORVEL_MODEL_RUNS is not a positive number: " << runs;
        } else {
            settings.tables = static_cast<int>(tables);
        }
    }
    return settings;
}

const std::vector<char32_t> kControls = {0x00, 0x09, 0x0A, 0x0D, 0x1B, 0x7F};

// Characters by their length in UTF-8, which is 1 to 4 bytes (and 1, 1, 1 and 2 code units).
char32_t RandomCharacter(Random& random, int utf8_length) {
    switch (utf8_length) {
        case 1:
            // Now and then a control character, NUL and line ends among them.
            return random.Percent(10) ? random.Pick(kControls)
                                      : static_cast<char32_t>(random.Between(0x20, 0x7E));
        case 2:
            return static_cast<char32_t>(random.Between(0x80, 0x7FF));
        case 3: {
            char32_t c = static_cast<char32_t>(random.Between(0x800, 0xFFFF - 0x800));
            return c >= 0xD800 ? c + 0x800 : c;  // no surrogates
        }
        default:
            return static_cast<char32_t>(random.Between(0x10000, 0x10FFFF));
    }
}

// Text of exactly `units` UTF-16 code units, from a mix of letters that changes from text to text.
std::u16string TextOfUnits(Random& random, std::size_t units) {
    static const std::vector<std::vector<int>> kMixes = {
        {1}, {1, 1, 1, 2}, {1, 2, 3, 4}, {1, 4, 4}, {4}, {2, 3},
    };
    const std::vector<int>& mix = random.Pick(kMixes);
    std::u16string text;
    while (text.size() < units) {
        int length = random.Pick(mix);
        if (length == 4 && units - text.size() < 2) {
            length = 3;
        }
        AppendUtf16(text, RandomCharacter(random, length));
    }
    return text;
}

std::u16string OpenMarker(Random& random) {
    return TextOfUnits(random, model::kOpenLength);
}

std::u16string ClosedMarker(Random& random) {
    std::u16string text;
    switch (random.Below(8)) {
        case 0:
            return u"";
        case 1:
            return TextOfUnits(random, 1);
        case 2:
            return TextOfUnits(random, 9);
        case 3:
            return TextOfUnits(random, 11);
        case 4:
            return TextOfUnits(random, 20);
        case 5: {
            // Ten characters, at least one outside the basic plane: more than ten code units.
            int astral = random.Between(1, 10);
            for (int i = 0; i < 10; ++i) {
                int length = i < astral ? 4 : random.Between(1, 3);
                AppendUtf16(text, RandomCharacter(random, length));
            }
            return text;
        }
        case 6: {
            // Ten bytes of UTF-8, not all ASCII: fewer than ten code units.
            int bytes = 0;
            while (bytes < 10) {
                int length = bytes == 0 ? random.Between(2, 3) : random.Between(1, 3);
                length = std::min(length, 10 - bytes);
                AppendUtf16(text, RandomCharacter(random, length));
                bytes += length;
            }
            return text;
        }
        default: {
            std::size_t units = static_cast<std::size_t>(random.Between(2, 39));
            return TextOfUnits(random, units == model::kOpenLength ? 40 : units);
        }
    }
}

// An opening or verdict text: mostly short, sometimes empty, now and then with a surrogate
// that has no partner.
std::u16string LineText(Random& random) {
    std::u16string text = TextOfUnits(random, random.Percent(10) ? 0 : random.Between(1, 40));
    if (random.Percent(5)) {
        char16_t lone = random.Percent(50) ? u'\xD83D' : u'\xDE00';
        text.insert(random.Below(static_cast<std::uint32_t>(text.size() + 1)), 1, lone);
    }
    return text;
}

const std::vector<int> kEdgeCodes = {0x00, 0x04, 0x09, 0x0A, 0x0D, 0x1A, 0x20, 0x7F, 0x80, 0xFF};

int RandomCode(Random& random) {
    return random.Percent(40) ? random.Pick(kEdgeCodes) : random.Between(0, 255);
}

bool NearMiss(const std::u16string& marker) {
    std::size_t characters = 0;
    for (char16_t unit : marker) {
        characters += IsLowSurrogate(unit) ? 0 : 1;
    }
    return marker.size() == 9 || marker.size() == 11 || characters == 10 ||
           EncodeUtf8(marker).size() == 10;
}

struct DrawnTable {
    builder::StageTableData data;
    model::Table model;
    std::array<std::vector<int>, model::kStages> open_codes;
    std::array<std::vector<int>, model::kStages> closed_codes;
    // Closed codes whose marker only just misses: 9 or 11 code units, or ten characters or ten
    // bytes of UTF-8.
    std::array<std::vector<int>, model::kStages> near_misses;
};

std::unique_ptr<DrawnTable> DrawTable(Random& random) {
    std::array<std::array<bool, model::kCodes>, model::kStages> opens{};
    // Stage 00 reads nothing: only its gate for code 0 counts, the others open or not at random.
    for (int code = 1; code < model::kCodes; ++code) {
        opens[0][code] = random.Percent(30);
    }
    opens[0][0] = random.Percent(85);
    // Most tables let a whole answer through; in the others one or two stages accept nothing.
    std::array<bool, model::kStages> shut{};
    for (int i = random.Percent(70) ? 0 : random.Between(1, 2); i > 0; --i) {
        shut[random.Between(1, model::kStages - 1)] = true;
    }
    for (int stage = 1; stage < model::kStages; ++stage) {
        if (shut[stage]) {
            continue;
        }
        if (random.Percent(15)) {
            // Many codes, now and then all 256.
            std::uint32_t count =
                random.Percent(20) ? 256u : static_cast<std::uint32_t>(random.Between(20, 255));
            for (int code = 0; code < model::kCodes; ++code) {
                opens[stage][code] = random.Below(256) < count;
            }
        } else {
            for (int i = random.Between(1, 4); i > 0; --i) {
                opens[stage][RandomCode(random)] = true;
            }
        }
    }
    if (random.Percent(30)) {
        // A CR LF pair across two stages.
        int stage = random.Between(1, 33);
        opens[stage]['\r'] = true;
        opens[stage + 1]['\n'] = true;
    }

    auto table = std::make_unique<DrawnTable>();
    table->data.opening = LineText(random);
    table->data.verdict = LineText(random);
    table->model.opening = table->data.opening;
    table->model.verdict = table->data.verdict;
    for (int stage = 0; stage < model::kStages; ++stage) {
        for (int code = 0; code < model::kCodes; ++code) {
            std::u16string& marker = table->data.markers[stage][code];
            marker = opens[stage][code] ? OpenMarker(random) : ClosedMarker(random);
            table->model.marker_lengths[stage][code] = marker.size();
            (opens[stage][code] ? table->open_codes : table->closed_codes)[stage].push_back(code);
            if (!opens[stage][code] && NearMiss(marker)) {
                table->near_misses[stage].push_back(code);
            }
        }
    }
    return table;
}

// Input as bytes for the program and as the code units the model reads.
struct DrawnInput {
    std::string shape;
    std::string bytes;
    std::u16string units;
};

class InputMaker {
  public:
    InputMaker(Random& random, const DrawnTable& table) : random_(random), table_(table) {}

    void Character(char32_t c) {
        std::u16string units;
        AppendUtf16(units, c);
        input_.bytes += EncodeUtf8(units);
        input_.units += units;
    }

    // Bytes that are not UTF-8 read as U+FFFD, which ends the run: what the decoder makes of any
    // bytes after them is never read.
    void NotUtf8() {
        static const std::vector<std::string> kBad = {
            "\xFF", "\xFE", "\x80", "\xBF", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
        };
        input_.bytes += random_.Pick(kBad);
        input_.units += u'\xFFFD';
    }

    // A sequence cut short by the end of input reads as U+FFFD, then end of input.
    void CutSequenceAndEnd() {
        static const std::vector<std::string> kCut = {"\xC3", "\xE2\x82", "\xF0\x9F\x98"};
        input_.bytes += random_.Pick(kCut);
        input_.units += u'\xFFFD';
    }

    void OpenCode(int stage) {
        const std::vector<int>& codes = table_.open_codes[stage];
        Character(static_cast<char32_t>(codes.empty() ? RandomCode(random_) : random_.Pick(codes)));
    }

    void ClosedCode(int stage) {
        const std::vector<int>& codes = table_.closed_codes[stage];
        if (codes.empty()) {
            OpenCode(stage);
            return;
        }
        std::vector<int> edges;
        for (int code : kEdgeCodes) {
            if (table_.model.marker_lengths[stage][code] != model::kOpenLength) {
                edges.push_back(code);
            }
        }
        const std::vector<int>& near_misses = table_.near_misses[stage];
        std::uint32_t kind = random_.Below(100);
        if (kind < 35 && !edges.empty()) {
            Character(static_cast<char32_t>(random_.Pick(edges)));
        } else if (kind < 70 && !near_misses.empty()) {
            Character(static_cast<char32_t>(random_.Pick(near_misses)));
        } else {
            Character(static_cast<char32_t>(random_.Pick(codes)));
        }
    }

    // Codes 1 to 34 open the gates of their stages, as far as the table lets them.
    void OpenPath(int length) { OpenPath(1, length); }
    void OpenPath(int first, int last) {
        for (int stage = first; stage <= last; ++stage) {
            OpenCode(stage);
        }
    }

    // After a code that ends the run: the rest of an answer that would have been let through, so
    // that a gate wrongly passed shows as a verdict.
    void RestOfAnswer(int next_stage) {
        OpenPath(next_stage, model::kStages - 1);
        Character(static_cast<char32_t>(RandomCode(random_)));
        if (random_.Percent(20)) {
            Tail();
        }
    }

    // A code above 255 read at `stage` (35 for the final code).
    void Above255(int stage) {
        static const std::vector<char32_t> kWide = {
            0x100, 0x20AC, 0xFFFD, 0xFEFF, 0xFFFF, 0x10A, 0x10D, 0x1FF, 0x3000, 0xD7FF, 0xE000,
        };
        static const std::vector<char32_t> kAstral = {0x1F600, 0x10000, 0x10FFFF, 0x1000D};
        std::uint32_t kind = random_.Below(10);
        if (kind < 3) {
            Character(random_.Pick(kWide));
        } else if (kind < 5 && stage < model::kStages && !table_.open_codes[stage].empty()) {
            // The same low byte as a code that opens the gate here.
            static const std::vector<char32_t> kHighBytes = {0x01, 0x20, 0xFF};
            Character(random_.Pick(kHighBytes) << 8 |
                      static_cast<char32_t>(random_.Pick(table_.open_codes[stage])));
        } else if (kind < 7) {
            Character(random_.Percent(50) ? random_.Pick(kAstral) : RandomCharacter(random_, 4));
        } else if (kind < 8) {
            Character(RandomCharacter(random_, 3));
        } else {
            NotUtf8();
        }
    }

    // Whatever may follow the place where the run ends: mostly a few codes, now and then a lot.
    void Tail() {
        int count = random_.Percent(4) ? random_.Between(1000, 6000) : random_.Between(0, 6);
        for (int i = 0; i < count; ++i) {
            std::uint32_t kind = random_.Below(10);
            if (kind < 5) {
                Character(static_cast<char32_t>(RandomCode(random_)));
            } else if (kind < 7) {
                Character(static_cast<char32_t>(random_.Between('a', 'z')));
            } else if (kind < 9) {
                Above255(model::kStages);
            } else {
                Character(U'\r');
                Character(U'\n');
            }
        }
    }

    DrawnInput Finish(std::string shape) {
        // A byte-order mark is skipped only at the very start, so U+FEFF there needs one before it.
        bool mark = random_.Percent(10) || (!input_.units.empty() && input_.units[0] == u'\xFEFF');
        if (mark) {
            input_.bytes = "\xEF\xBB\xBF" + input_.bytes;
            shape += ", after a byte-order mark";
        }
        input_.shape = std::move(shape);
        return std::move(input_);
    }

  private:
    Random& random_;
    const DrawnTable& table_;
    DrawnInput input_;
};

DrawnInput DrawInput(Random& random, const DrawnTable& table) {
    InputMaker input(random, table);
    std::uint32_t shape = random.Below(100);
    if (shape < 25) {
        input.OpenPath(34);
        input.Character(static_cast<char32_t>(RandomCode(random)));
        if (random.Percent(40)) {
            input.Tail();
        }
        return input.Finish("34 open codes and a final code");
    }
    if (shape < 45) {
        int length = random.Percent(15) ? 34 : random.Between(0, 34);
        input.OpenPath(length);
        if (random.Percent(15)) {
            input.CutSequenceAndEnd();
            return input.Finish("input cut inside a character after " + std::to_string(length) +
                                " open codes");
        }
        return input.Finish("input ends after " + std::to_string(length) + " open codes");
    }
    if (shape < 65) {
        int stage = random.Between(1, 34);
        input.OpenPath(stage - 1);
        input.ClosedCode(stage);
        input.RestOfAnswer(stage + 1);
        return input.Finish("closed gate at stage " + std::to_string(stage));
    }
    if (shape < 85) {
        int stage = random.Between(1, 35);
        input.OpenPath(stage - 1);
        input.Above255(stage);
        input.RestOfAnswer(stage + 1);
        return input.Finish("code above 255 read at stage " + std::to_string(stage));
    }
    // Mostly open codes with slips anywhere.
    int length = random.Percent(50) ? random.Between(35, 40) : random.Between(0, 34);
    for (int stage = 1; stage <= length; ++stage) {
        std::uint32_t kind = random.Below(100);
        if (stage > 34 || kind < 2) {
            input.Character(static_cast<char32_t>(RandomCode(random)));
        } else if (kind < 4) {
            input.Above255(stage);
        } else {
            input.OpenCode(stage);
        }
    }
    return input.Finish("mostly open codes, " + std::to_string(length) + " long");
}

// ---------------------------------------------------------------------------------------------
// Running and reporting.

std::string Hex(const std::string& bytes, std::size_t most) {
    std::string out;
    char digits[4];
    for (std::size_t i = 0; i < bytes.size() && i < most; ++i) {
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(bytes[i]));
        out += digits;
    }
    if (bytes.size() > most) {
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return out;
}

// The gates the model passes through, with the length of each marker on the way.
std::string Walk(const model::Table& table, const std::u16string& units) {
    std::ostringstream out;
    out << "entry gate " << table.marker_lengths[0][0];
    for (int stage = 1; stage < model::kStages && table.marker_lengths[0][0] == model::kOpenLength;
         ++stage) {
        if (static_cast<std::size_t>(stage) > units.size()) {
            out << "; stage " << stage << ": end of input";
            return out.str();
        }
        int code = units[stage - 1];
        out << "; stage " << stage << ": code " << code;
        if (code >= model::kCodes) {
            return out.str();
        }
        out << " marker " << table.marker_lengths[stage][code];
        if (table.marker_lengths[stage][code] != model::kOpenLength) {
            return out.str();
        }
    }
    if (units.size() >= static_cast<std::size_t>(model::kStages)) {
        out << "; final code " << static_cast<int>(units[model::kStages - 1]);
    }
    return out.str();
}

TEST(ModelAgreement, ProgramFollowsTheModelOnRandomTablesAndInputs) {
    const Settings settings = SettingsFromEnvironment();
    std::cout << "QUORVEL_MODEL_SEED=0x" << std::hex << settings.seed << std::dec << ", "
              << settings.tables << " tables of " << settings.inputs_per_table << " inputs\n";

    // One folder for every table: the metadata file is written anew for each.
    Deployment deployment = Deployment::WithMetadata("");
    Random table_seeds(settings.seed);
    int mismatches = 0;
    for (int table_index = 0; table_index < settings.tables; ++table_index) {
        Random random(table_seeds.Next());
        std::unique_ptr<DrawnTable> table = DrawTable(random);
        std::vector<std::uint8_t> metadata = builder::WriteMetadata(table->data);
        WriteFile(deployment.MetadataPath(), std::string(metadata.begin(), metadata.end()));

        for (int input_index = 0; input_index < settings.inputs_per_table; ++input_index) {
            DrawnInput input = DrawInput(random, *table);
            RunOptions options;
            options.input = input.bytes;
            options.timeout_seconds = 20;
            RunResult result = deployment.Run(options);
            model::Outcome expected = model::ExpectedRun(table->model, input.units);
            // Natively nothing at all goes to standard error; Wine writes notes of its own there.
            bool quiet = settings.windows || result.errors.empty();
            if (EndedCleanly(result) && result.exit_code == expected.exit_code &&
                result.output == expected.output && quiet) {
                continue;
            }
            ADD_FAILURE() << "replay with QUORVEL_MODEL_SEED=0x" << std::hex << settings.seed
                          << std::dec << ": table " << table_index << ", input " << input_index
                          << " (" << input.shape << ")\n"
                          << "input:    " << Hex(input.bytes, 200) << "\n"
                          << "gates:    " << Walk(table->model, input.units) << "\n"
                          << "expected: exit " << expected.exit_code << ", output "
                          << ::testing::PrintToString(expected.output) << "\n"
                          << "actual:   exit " << result.exit_code << ", signal " << result.signal
                          << (result.timed_out ? ", timed out" : "") << ", output "
                          << ::testing::PrintToString(result.output) << "\n"
                          << "errors:   " << result.errors;
            if (++mismatches == 10) {
                FAIL() << "stopped after " << mismatches << " mismatches";
            }
        }
    }
}

}  // namespace
}  // namespace quorvel::testing
